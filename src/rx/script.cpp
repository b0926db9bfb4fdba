/*
 * Runs a Rexx script whose commands go to the editor, and sends single commands for callers
 * without a script. Regina hands each command for the port to a callback, which sends it over the
 * shared connection and passes the answer back as RESULT, RC and a condition flag.
 */
#include "rx/script.h"

#define INCL_RXSUBCOM
#define INCL_RXSHV
#include <rexxsaa.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFatal = static_cast<int>(PortCode::Fatal);

// The RXSTRING only points into `text`, which must therefore outlive its use and stay unchanged in
// length.
RXSTRING rexx_string(std::string &text)
{
    return {text.size(), text.data()};
}

// A command without a result drops RESULT, so that an earlier one is not taken for it.
void set_result(std::string result)
{
    std::string name = "RESULT";
    SHVBLOCK request = {};
    request.shvcode = result.empty() ? RXSHV_DROPV : RXSHV_SET;
    request.shvname = rexx_string(name);
    request.shvvalue = rexx_string(result);
    RexxVariablePool(&request);
}

// Regina gives `rc` a buffer of RXAUTOBUFLEN bytes.
APIRET APIENTRY run_command(PRXSTRING command, PUSHORT flags, PRXSTRING rc)
{
    const PortReply reply = send_command({command->strptr, command->strlength});
    set_result(reply.result);
    *flags = reply.code == PortCode::Ok      ? RXSUBCOM_OK
             : reply.code == PortCode::Error ? RXSUBCOM_ERROR
                                             : RXSUBCOM_FAILURE;
    // The script finds this number in RC, while the flag above decides whether an ERROR or FAILURE
    // condition is raised.
    rc->strlength = snprintf(rc->strptr, RXAUTOBUFLEN, "%d", static_cast<int>(reply.code));
    return 0;
}

} // namespace

PortReply send_command(std::string_view command)
{
    static std::unique_ptr<PortClient> client;
    if (!client)
        client = PortClient::connect();
    if (const auto reply = client ? client->send(command) : std::nullopt)
        return *reply;
    // A connection that failed is dropped, so that the next command connects anew. The failed
    // command itself is not repeated.
    client.reset();
    fputs("zeltovar-rx: Zeltovar is not running\n", stderr);
    return {PortCode::Fatal, {}};
}

int run_script(const std::string &path, std::string arguments)
{
    if (RexxRegisterSubcomExe(kPortName, run_command, nullptr) != RXSUBCOM_OK)
        return kFatal;
    // Given a bare name, Regina would search its own folders rather than the working directory.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    RXSTRING argument = rexx_string(arguments);
    RXSTRING result = {};
    SHORT exit_code = 0;
    // Empty arguments are passed as no argument at all, so that ARG() is 0 in the script. The
    // port's name makes it the environment that commands go to from the start.
    const APIRET error = RexxStart(arguments.empty() ? 0 : 1, &argument, file.c_str(), nullptr,
                                   kPortName, RXCOMMAND, nullptr, &exit_code, &result);
    const bool has_result = result.strptr != nullptr;
    if (has_result)
        RexxFreeMemory(result.strptr);
    if (error != 0) {
        fprintf(stderr, "zeltovar-rx: can't run %s\n", path.c_str());
        return kFatal;
    }
    // A script that ends without a value leaves `result` null and counts as 0.
    return has_result ? exit_code : 0;
}
