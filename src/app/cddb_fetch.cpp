/*
 * Runs one fetch as an event-driven state machine over a QTcpSocket. start resets everything and
 * connects, connected sends the request, received feeds bytes into Cddb::HttpAnswer and reports
 * progress, and a disconnect or socket error ends the fetch. Every ending goes through finish,
 * which keeps the lines only on Done. outcome_ stays Running until finish, and cancel, received,
 * disconnected and failed all check it, so socket signals that arrive after the end do nothing.
 */
#include "app/cddb_fetch.h"

#include "cdrom/cd_status.h"

#include <algorithm>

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
    // Every field left by a previous fetch is reset before connecting, so the same object can be
    // started again after it finishes.
    request_ = address.path + request;
    host_ = address.host;
    answer_ = {};
    lines_.clear();
    wasConnected_ = false;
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
    // With HTTP/1.0 the server closes the connection after its answer, which is why disconnected
    // can still end in Done.
    std::string text = "GET " + request_ + " HTTP/1.0\r\nHost: " + host_ + "\r\n\r\n";
    socket_.write(text.data(), static_cast<qint64>(text.size()));
}

void CddbFetch::received()
{
    while (outcome_ == Running && socket_.bytesAvailable() > 0) {
        // Each read takes at most answer_.room() bytes. The loop stops as soon as finish has left
        // Running.
        QByteArray bytes = socket_.read(static_cast<qint64>(answer_.room()));
        Cddb::HttpAnswer::State state = answer_.take(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (state == Cddb::HttpAnswer::State::Failed) {
            finish(Failed);
            return;
        }
        // Progress is shown only once the header is parsed, because only then are the content
        // length and body size known.
        if (!answer_.headerDone())
            continue;
        QString progress = QString::fromLatin1(CdStatus::text(CdStatus::ReadingDiscInformation));
        qint64 received = static_cast<qint64>(answer_.bodySize());
        // With a content length of 2000 and 500 body bytes, the status ends in "25%". The min
        // keeps it at 100 if the body runs past the declared length; without a length the raw byte
        // count is shown.
        if (answer_.contentLength() > 0)
            progress += QStringLiteral("%1%").arg(
                static_cast<int>(std::min<qint64>(100, received * 100 / answer_.contentLength())));
        else
            progress += QString::number(received);
        emit statusChanged(progress);
        if (state == Cddb::HttpAnswer::State::Complete)
            finish(Done);
    }
}

void CddbFetch::disconnected()
{
    if (outcome_ != Running)
        return;
    emit statusChanged(QString::fromLatin1(CdStatus::text(CdStatus::Disconnected)));
    // closed() decides whether a body ended by the close counts as complete.
    finish(answer_.closed() == Cddb::HttpAnswer::State::Complete ? Done : Failed);
}

void CddbFetch::failed(QAbstractSocket::SocketError error)
{
    if (outcome_ != Running)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        disconnected();
        return;
    }
    // wasConnected_ separates an error before connecting (CannotConnect) from one after it
    // (Failed).
    finish(wasConnected_ ? Failed : CannotConnect);
}

void CddbFetch::finish(Outcome outcome)
{
    // The outcome is set before the abort, so socket signals raised by the abort or later see the
    // fetch as ended. The lines are taken before answer_ is cleared.
    outcome_ = outcome;
    if (outcome == Done)
        lines_ = answer_.lines();
    answer_ = {};
    socket_.abort();
    emit finished();
}
