#ifndef QSOCKETNOTIFIER_H
#define QSOCKETNOTIFIER_H

#include "qobject.h"

// Watches a file descriptor for the event loop: while the descriptor is
// ready and the notifier enabled, each pass of the loop emits activated()
// once (level-triggered).
class Q_CORE_EXPORT QSocketNotifier : public QObject
{
    Q_OBJECT

public:
    enum Type { Read, Write, Exception };

    QSocketNotifier(int socket, Type, QObject *parent = 0);
    ~QSocketNotifier();

    inline int socket() const { return sockfd; }
    inline Type type() const { return sntype; }

    inline bool isEnabled() const { return snenabled; }

public Q_SLOTS:
    void setEnabled(bool);

Q_SIGNALS:
    void activated(int socket);

protected:
    bool event(QEvent *);

private:
    QSocketNotifier(const QSocketNotifier &);
    QSocketNotifier &operator=(const QSocketNotifier &);

    int sockfd;
    Type sntype;
    bool snenabled;
};

#endif
