#include "app/cddb_fetch.h"

#include "cdrom/cd_status.h"

#include <algorithm>
#include <charconv>

namespace {

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

} // namespace

CddbFetch::CddbFetch(QObject* parent)
    : QObject(parent)
{
    // What the server sends waits in the system's buffers, not ours.
    socket_.setReadBufferSize(64 * 1024);
    connect(&socket_, &QTcpSocket::connected, this, &CddbFetch::connected);
    connect(&socket_, &QTcpSocket::readyRead, this, &CddbFetch::received);
    connect(&socket_, &QTcpSocket::disconnected, this, &CddbFetch::disconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &CddbFetch::failed);
}

void CddbFetch::start(const Cddb::Address& address, const std::string& request)
{
    request_ = address.path + request;
    host_ = address.host;
    buffer_.clear();
    lines_.clear();
    headerDone_ = wasConnected_ = false;
    contentLength_ = -1;
    outcome_ = Running;
    emit statusChanged(QString::fromLatin1(CdStatus::text(CdStatus::LookingUp)) + QString::fromStdString(host_)
        + QStringLiteral("..."));
    socket_.connectToHost(QString::fromStdString(address.host), address.port);
}

void CddbFetch::cancel()
{
    if (outcome_ == Running)
        finish(Cancelled);
}

void CddbFetch::connected()
{
    wasConnected_ = true;
    emit statusChanged(QString::fromLatin1(CdStatus::text(CdStatus::Connected)));
    std::string text = "GET " + request_ + " HTTP/1.0\r\nHost: " + host_ + "\r\n\r\n";
    socket_.write(text.data(), static_cast<qint64>(text.size()));
}

bool CddbFetch::readHeader()
{
    if (buffer_.size() >= 12) {
        std::string status = upper(buffer_.substr(0, 12));
        if (status != "HTTP/1.1 200" && status != "HTTP/1.0 200")
            return false;
    }
    size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos)
        return static_cast<qint64>(buffer_.size()) <= headerLimit;
    std::string header = upper(buffer_.substr(0, end));
    size_t field = header.find("\r\nCONTENT-LENGTH:");
    if (field != std::string::npos) {
        size_t at = field + 17;
        while (at < header.size() && header[at] == ' ')
            ++at;
        std::string digits = header.substr(at, 20);
        long long length = 0;
        auto [stop, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        bool whole = failure == std::errc() && (stop == digits.data() + digits.size() || *stop == '\r');
        contentLength_ = whole && length > 0 ? length : -1;
    }
    buffer_.erase(0, end + 4);
    headerDone_ = true;
    return true;
}

void CddbFetch::received()
{
    while (outcome_ == Running && socket_.bytesAvailable() > 0) {
        // Never more than what still fits under the limits.
        qint64 room = (headerDone_ ? bodyLimit : headerLimit + bodyLimit) - static_cast<qint64>(buffer_.size()) + 1;
        QByteArray bytes = socket_.read(std::max<qint64>(room, 1));
        buffer_.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (!headerDone_ && !readHeader()) {
            finish(Failed);
            return;
        }
        if (!headerDone_)
            continue;
        if (static_cast<qint64>(buffer_.size()) > bodyLimit) {
            finish(Failed);
            return;
        }
        QString progress = QString::fromLatin1(CdStatus::text(CdStatus::ReadingDiscInformation));
        if (contentLength_ > 0)
            progress += QStringLiteral("%1%").arg(
                static_cast<int>(std::min<qint64>(100, static_cast<qint64>(buffer_.size()) * 100 / contentLength_)));
        else
            progress += QString::number(buffer_.size());
        emit statusChanged(progress);
        if (contentLength_ > 0 && static_cast<qint64>(buffer_.size()) >= contentLength_) {
            buffer_.resize(static_cast<size_t>(contentLength_));
            finish(Done);
        }
    }
}

void CddbFetch::disconnected()
{
    if (outcome_ != Running)
        return;
    emit statusChanged(QString::fromLatin1(CdStatus::text(CdStatus::Disconnected)));
    finish(headerDone_ ? Done : Failed);
}

void CddbFetch::failed(QAbstractSocket::SocketError error)
{
    if (outcome_ != Running)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        disconnected();
        return;
    }
    finish(wasConnected_ ? Failed : CannotConnect);
}

void CddbFetch::finish(Outcome outcome)
{
    outcome_ = outcome;
    if (outcome == Done)
        lines_ = Cddb::splitLines(buffer_);
    buffer_.clear();
    socket_.abort();
    emit finished();
}
