#include "platform/port.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <QFile>
#include <QLocalServer>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <list>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Beyond this a client that never reads is cut off.
constexpr size_t kMaxUnsentBytes = 256 * 1024;

bool is_own_user(int socket)
{
    ucred peer;
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

bool would_block()
{
    return errno == EAGAIN || errno == EINTR;
}

// One client. This is not a QLocalSocket, which would drop the replies to a client that shuts its
// sending side after the last command, as socat and nc do.
class Connection {
public:
    explicit Connection(int socket)
        : socket_(socket), readable_(socket, QSocketNotifier::Read),
          writable_(socket, QSocketNotifier::Write)
    {
        writable_.setEnabled(false);
        QObject::connect(&readable_, &QSocketNotifier::activated, [this] { receive(); });
        QObject::connect(&writable_, &QSocketNotifier::activated, [this] { flush(); });
    }

    ~Connection()
    {
        readable_.setEnabled(false);
        writable_.setEnabled(false);
        close(socket_);
    }

    bool has_line() const { return received_.find('\n') != std::string::npos; }

    void answer_line(const PortServer::Handler &handler)
    {
        const size_t end = received_.find('\n');
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        if (line.ends_with('\r'))
            line.pop_back();
        reply(line.size() > kMaxPortLine ? PortReply{PortCode::Error, {}} : handler(line));
        watch();
    }

    bool finished() const { return ended_ && !has_line() && unsent_.empty(); }

private:
    void receive()
    {
        std::array<char, kMaxPortLine> block;
        const ssize_t count = recv(socket_, block.data(), block.size(), MSG_DONTWAIT);
        if (count > 0)
            received_.append(block.data(), count);
        else if (count == 0 || !would_block())
            ended_ = true;
        // Of a line that is too long, only enough is kept to refuse it when it ends.
        constexpr size_t kKept = kMaxPortLine + 2;
        if (!has_line() && received_.size() > kKept)
            received_.resize(kKept);
        watch();
    }

    void reply(const PortReply &answer)
    {
        std::string result = answer.result;
        std::ranges::replace(result, '\n', ' ');
        unsent_ += std::to_string(static_cast<int>(answer.code));
        unsent_ += (result.empty() ? "" : " ") + result + '\n';
        flush();
        if (unsent_.size() > kMaxUnsentBytes) {
            ended_ = true;
            received_.clear();
            unsent_.clear();
        }
    }

    void flush()
    {
        const ssize_t count =
            send(socket_, unsent_.data(), unsent_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count >= 0)
            unsent_.erase(0, count);
        else if (!would_block())
            unsent_.clear(); // it has gone without waiting; its commands still count
        watch();
    }

    // Reading pauses while a line waits, so a flood of commands stays in the client's socket.
    void watch()
    {
        readable_.setEnabled(!ended_ && !has_line());
        writable_.setEnabled(!unsent_.empty());
        if (finished())
            shutdown(socket_, SHUT_RDWR);
    }

    int socket_;
    QSocketNotifier readable_, writable_;
    std::string received_, unsent_;
    bool ended_ = false; // nothing more will be received
};

class Server final : public PortServer {
public:
    // The lock, which the system lifts when its holder dies, tells a live socket from a stale one.
    bool listen(const std::string &path, const std::string &lock_path, std::string *why)
    {
        // Not through a link, which only someone who may write the folder could have put there.
        const int fd =
            ::open(lock_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   S_IRUSR | S_IWUSR);
        lock_.reset(fd >= 0 ? fdopen(fd, "ae") : nullptr);
        if (!lock_) {
            *why = "its lock " + lock_path + " can't be made: " + strerror(errno);
            if (fd >= 0)
                close(fd);
            return false;
        }
        if (!File_TryLock(lock_.get())) {
            *why = "another editor has it";
            return false;
        }
        unlink(path.c_str());
        listener_.server = this;
        listener_.setListenBacklogSize(kMaxPortClients);
        if (listener_.listen(QFile::decodeName(path.c_str())))
            return true;
        *why = path + " can't be made: " + listener_.errorString().toStdString();
        return false;
    }

    bool waiting() const override { return std::ranges::any_of(clients_, &Connection::has_line); }

    void serve(const Handler &handler) override
    {
        std::list<Connection> served;
        const auto next = [this] { return std::ranges::find_if(clients_, &Connection::has_line); };
        for (auto client = next(); client != clients_.end(); client = next()) {
            served.splice(served.end(), clients_, client);
            served.back().answer_line(handler);
        }
        clients_.splice(clients_.end(), served);
        clients_.remove_if(std::mem_fn(&Connection::finished));
    }

private:
    struct Listener : QLocalServer {
        Server *server = nullptr;
        void incomingConnection(quintptr socket) override
        {
            server->admit(static_cast<int>(socket));
        }
    };

    void admit(int socket)
    {
        if (!is_own_user(socket)) {
            close(socket);
            return;
        }
        clients_.remove_if(std::mem_fn(&Connection::finished));
        if (clients_.size() >= kMaxPortClients) {
            // Said at once, before its first command: it waits for a line in any case.
            const std::string answer =
                std::to_string(static_cast<int>(PortCode::Fatal)) + " " + kPortFull + "\n";
            (void)!send(socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            shutdown(socket, SHUT_WR);
            close(socket);
            return;
        }
        clients_.emplace_back(socket);
    }

    FilePtr lock_; // first, so that it is held until the socket has been removed
    Listener listener_;
    std::list<Connection> clients_; // the one answered last is last
};

} // namespace

std::optional<std::string> Port_Path()
{
    return Path_Resolve(std::string("T:") + kPortName);
}

std::optional<std::string> Port_LockPath()
{
    const std::optional<std::string> path = Port_Path();
    return path ? std::optional(*path + ".lock") : std::nullopt;
}

std::unique_ptr<PortServer> PortServer::open(std::string *why)
{
    std::string ignored;
    if (!why)
        why = &ignored;
    const std::optional<std::string> path = Port_Path(), lock_path = Port_LockPath();
    if (!path || !lock_path) {
        *why = "there is no private folder for it: " + Path_TemporaryProblem();
        return nullptr;
    }
    auto server = std::make_unique<Server>();
    if (!server->listen(*path, *lock_path, why))
        return nullptr;
    return server;
}
