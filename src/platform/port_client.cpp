/*
 * Sends a script's commands to the editor over a blocking local socket, one line out and one line
 * back, so replies match commands by order alone.
 */
#include "platform/port.h"

#include <QFile>
#include <QLocalSocket>

namespace {

// Qt reads a negative timeout as no limit; its default of 30 seconds would abandon a slow command.
constexpr int kForEver = -1;

class Client final : public PortClient {
public:
    bool connect_to(const std::string &path)
    {
        socket_.connectToServer(QFile::decodeName(path.c_str()));
        return socket_.waitForConnected();
    }

    std::optional<PortReply> send(std::string_view command) override
    {
        // It would be two commands, and every later reply would answer the wrong one.
        if (command.find('\n') != std::string_view::npos)
            return PortReply{PortCode::Error, {}};
        if (socket_.state() != QLocalSocket::ConnectedState)
            return std::nullopt;

        socket_.write(command.data(), static_cast<qint64>(command.size()));
        socket_.write("\n");
        // A reply may arrive in pieces, so this waits for its line end.
        while (!socket_.canReadLine()) {
            if (!socket_.waitForReadyRead(kForEver))
                return std::nullopt;
        }
        const QByteArray line = socket_.readLine().chopped(1);
        // "10 no file" gives Error and "no file"; a bare "0" has no blank and gives Ok with an
        // empty result.
        const qsizetype blank = line.indexOf(' ');
        return PortReply{static_cast<PortCode>((blank < 0 ? line : line.first(blank)).toInt()),
                         blank < 0 ? "" : line.sliced(blank + 1).toStdString()};
    }

private:
    QLocalSocket socket_;
};

} // namespace

std::unique_ptr<PortClient> PortClient::connect()
{
    const std::optional<std::string> path = Port_Path();
    auto client = std::make_unique<Client>();
    if (!path || !client->connect_to(*path))
        return nullptr;
    return client;
}
