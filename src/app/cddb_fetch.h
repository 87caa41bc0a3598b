#pragma once

#include "cdrom/cddb.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <string>
#include <vector>

// One HTTP/1.0 GET to the track database server, its body split into
// lines. The answer is untrusted: the status line must say 200, headers
// are limited, a Content-Length that is not a positive number counts as
// unknown, and a body beyond bodyLimit fails the fetch.
class CddbFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 bodyLimit = 1 << 20;
    static constexpr qint64 headerLimit = 64 * 1024;

    enum Outcome { Running, Done, Failed, CannotConnect, Cancelled };

    explicit CddbFetch(QObject* parent = nullptr);

    // `request` follows the address's path (the query part).
    void start(const Cddb::Address& address, const std::string& request);
    void cancel();

    Outcome outcome() const { return outcome_; }
    const std::vector<std::string>& lines() const { return lines_; }

signals:
    void statusChanged(const QString& text);
    void finished();

private:
    void connected();
    void received();
    void disconnected();
    void failed(QAbstractSocket::SocketError error);
    void finish(Outcome outcome);
    bool readHeader();

    QTcpSocket socket_;
    std::string request_;
    std::string host_;
    std::string buffer_;
    bool headerDone_ = false;
    bool wasConnected_ = false;
    qint64 contentLength_ = -1;
    Outcome outcome_ = Running;
    std::vector<std::string> lines_;
};
