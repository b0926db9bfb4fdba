// The scripting port's transport: a Unix socket on which each line is answered by a line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

constexpr const char *kPortName = "ZELTOVAR";
// Of a command, without its line end.
constexpr size_t kMaxPortLine = 4096;
constexpr size_t kMaxPortClients = 128;
constexpr const char *kPortFull =
    "the port serves 128 scripts at once, and all of them are connected";

// A reply is one of these, and after a blank the result, if there is one.
enum class PortCode { Ok = 0, Error = 10, Fatal = 20 };

struct PortReply {
    PortCode code = PortCode::Ok;
    std::string result;
};

// The editor's end. It takes connections and lines in through Qt's event loop and never blocks,
// whatever a client does.
class PortServer {
public:
    using Handler = std::function<PortReply(std::string_view command)>;

    // Null when another program has the port or it can't be made, and then `why` says why. What a
    // killed one left behind is taken over. It serves at most kMaxPortClients at once: the next one
    // is answered kPortFull, with code 20, and let go, so that no script loses its connection.
    static std::unique_ptr<PortServer> open(std::string *why = nullptr);
    virtual ~PortServer() = default;

    virtual bool waiting() const = 0;
    // Answers one command of each client that has one waiting.
    virtual void serve(const Handler &handler) = 0;
};

// A script's end.
class PortClient {
public:
    // Null when no editor runs.
    static std::unique_ptr<PortClient> connect();
    virtual ~PortClient() = default;

    // Waits for the reply, however long it takes. Nothing when the editor has gone.
    virtual std::optional<PortReply> send(std::string_view command) = 0;
};

// The socket's host path; nothing when there is no safe place for it.
std::optional<std::string> Port_Path();
// Of the file whose lock tells a live socket from one that a killed editor left.
std::optional<std::string> Port_LockPath();
