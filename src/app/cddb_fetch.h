#pragma once

#include "cdrom/cddb.h"
#include "cdrom/cddb_answer.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <string>
#include <vector>

// One HTTP/1.0 GET to the track database server, its body split into
// lines; the untrusted answer is read by Cddb::HttpAnswer's rules.
class CddbFetch : public QObject {
    Q_OBJECT
public:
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

    QTcpSocket socket_;
    std::string request_;
    std::string host_;
    Cddb::HttpAnswer answer_;
    bool wasConnected_ = false;
    Outcome outcome_ = Running;
    std::vector<std::string> lines_;
};
