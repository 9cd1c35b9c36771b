#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away PostgreSQL server for tests: a fresh cluster (initdb) in a
// temporary folder, listening on 127.0.0.1 at a free port and on a Unix
// socket inside that folder, run by an unprivileged user (the `postgres`
// account, or nobody, when the tests run as root; the caller otherwise).
// The superuser `dct` logs in with a password over TCP, so the tests meet
// the server as a company's laptop would. Everything is stopped and removed
// when the object goes, also when a test fails halfway.
//
// Debian's postgresql package puts the server programs under
// /usr/lib/postgresql/<version>/bin; PG_BIN in the environment overrides.
class PgCluster {
public:
    static constexpr const char* kUser = "dct";

    explicit PgCluster(const QString& password = QStringLiteral("cluster-secret"));
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Whether the cluster was created; Error() says why not.
    bool IsCreated() const { return created_; }
    QString Error() const { return error_; }

    bool Start();
    // A fast shutdown: sessions are ended, the server is gone on return.
    bool Stop();
    // The postmaster killed outright (SIGKILL), as a server lost mid-exchange.
    void Kill();
    bool IsRunning() const;

    int Port() const { return port_; }
    QString Password() const { return password_; }
    // postgresql://dct:PASSWORD@127.0.0.1:PORT/DBNAME (without the password
    // when `withPassword` is false).
    QString Uri(const QString& dbName, bool withPassword = true) const;
    // Creates a database owned by `dct`.
    bool CreateDatabase(const QString& name);
    // Runs one SQL statement through psql and returns its unaligned output,
    // or a null string on failure.
    QString Query(const QString& dbName, const QString& sql);

private:
    bool Run(const QString& program, const QStringList& args, QString* output = nullptr,
             int timeoutMs = 60000);
    QString Bin(const QString& name) const;
    QString DataDir() const;

    QTemporaryDir dir_;
    QString password_;
    QString binDir_;
    QString error_;
    int port_ = 0;
    int runAsUid_ = -1;
    int runAsGid_ = -1;
    bool created_ = false;
};
