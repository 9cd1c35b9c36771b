// The site book on a PostgreSQL server, end to end: the real program against
// virtual detectors and a throw-away server the test starts, stops and kills
// itself. Each case has its own database and its own home folder, so the
// local book that keeps visits while the server is away is its own too.

#include "PgCluster.h"
#include "SimProcess.h"
#include "SiteBook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    QStringList out;
    QString err;
    QString All() const { return out.join(u'\n') + u'\n' + err; }
};

// A laptop: a home folder (with the local default book under it) and
// detectors on links of their own.
struct Laptop {
    QTemporaryDir home;
    std::vector<std::unique_ptr<SimProcess>> sims;
    QMap<QString, QString> env;

    QString Path(const QString& name) const { return home.filePath(name); }
    QString Detector() {
        const QString folder = home.filePath(QStringLiteral("sim%1").arg(sims.size()));
        QDir().mkpath(folder);
        sims.push_back(std::make_unique<SimProcess>(folder));
        return sims.back()->Start() ? sims.back()->LinkPath() : QString();
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PGPASSWORD", "PGPASSFILE", "PGUSER",
              "PGHOST", "PGPORT", "PGDATABASE", "DETECTOR_CONFIG_SITE_BOOK"})
            e.remove(QString::fromLatin1(name));
        e.insert(QStringLiteral("HOME"), home.path());
        e.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        return e;
    }
    void Start(QProcess& program, const QStringList& args) const {
        program.setProgram(QCoreApplication::applicationDirPath() + "/detector-config");
        program.setArguments(args);
        program.setWorkingDirectory(home.path());
        program.setProcessEnvironment(Environment());
        program.start();
    }
    static Outcome Finish(QProcess& program) {
        Outcome outcome;
        if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
            return outcome;
        outcome.status = program.exitCode();
        outcome.out = QString::fromLocal8Bit(program.readAllStandardOutput())
                          .split(u'\n', Qt::SkipEmptyParts);
        outcome.err = QString::fromLocal8Bit(program.readAllStandardError());
        return outcome;
    }
    Outcome Run(const QStringList& args) const {
        QProcess program;
        Start(program, args);
        return Finish(program);
    }
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class TestSiteBookServer : public QObject {
    Q_OBJECT
    std::unique_ptr<PgCluster> m_pg;

    int Count(const QString& db, const QString& sql) {
        bool ok = false;
        const int n = m_pg->Query(db, sql).toInt(&ok);
        return ok ? n : -1;
    }

private slots:
    void initTestCase() {
        m_pg = std::make_unique<PgCluster>();
        QVERIFY2(m_pg->IsCreated(), qPrintable(m_pg->Error()));
        QVERIFY2(m_pg->Start(), qPrintable(m_pg->Error()));
        // The local book this process fills lies where the program's does.
        // (After the cluster: its folder is named after the application, and
        // the server's socket folder may hold no space.)
        QCoreApplication::setApplicationName("Configuration Tools");
    }
    // Each case starts with the server up, also after one that failed halfway.
    void init() {
        if (!m_pg->IsRunning())
            QVERIFY2(m_pg->Start(), qPrintable(m_pg->Error()));
    }
    void cleanupTestCase() { m_pg.reset(); }

    // The server away before a run: the visit waits on the laptop, the run
    // ends as it would have, the server's questions fail plainly; back
    // again, --sync sends it once, and the next run sends what waits.
    void serverAwayThenSync() {
        QVERIFY(m_pg->CreateDatabase("offline"));
        const QString uri = m_pg->Uri("offline");
        Laptop laptop;
        const QString port = laptop.Detector();
        QVERIFY(!port.isEmpty());
        const QStringList names{"--site", "Depot", "--detector", "Gate", "--site-book", uri};

        Outcome read = laptop.Run(QStringList{"--port", port, "--read", "held.bin"} + names);
        QCOMPARE(read.status, 0);
        QCOMPARE(read.out, QStringList{port + ": read into held.bin"});
        QCOMPARE(Count("offline", "SELECT COUNT(*) FROM visits WHERE site = 'Depot' AND "
                                  "detector = 'Gate' AND ended IS NOT NULL"),
                 1);

        QVERIFY(m_pg->Stop());
        QByteArray changed = ReadAll(laptop.Path("held.bin"));
        QCOMPARE(changed.size(), 44);
        changed[1] = char(changed[1] ^ 0x10);
        QVERIFY(WriteAll(laptop.Path("changed.bin"), changed));
        // Differs (1) stays 1: the server being away is no failure of the work.
        Outcome away = laptop.Run(QStringList{"--port", port, "--diff", "changed.bin"} + names);
        QCOMPARE(away.status, 1);
        QVERIFY2(away.out.contains(port + ": visit kept locally: server unreachable (" +
                                   away.out.last().section("server unreachable (", 1)),
                 qPrintable(away.All()));
        QVERIFY(away.out.last().startsWith(port + ": visit kept locally: server unreachable ("));
        QVERIFY(!away.All().contains(m_pg->Password()));
        // The laptop's copy holds it; the server's questions are not
        // answered from it.
        Outcome local = laptop.Run({"--history"});
        QCOMPARE(local.status, 0);
        QCOMPARE(local.out.size(), 1);
        for (const QStringList& question :
             {QStringList{"--history"}, QStringList{"--check", "--port", port},
              QStringList{"--restore", "--port", port}}) {
            const Outcome asked = laptop.Run(question + names);
            QCOMPARE(asked.status, 5);
            QVERIFY2(asked.All().contains("server unreachable"), qPrintable(asked.All()));
        }
        Outcome unreached = laptop.Run({"--sync", "--site-book", uri});
        QCOMPARE(unreached.status, 5);

        QVERIFY(m_pg->Start());
        Outcome sync = laptop.Run({"--sync", "--site-book", uri});
        QCOMPARE(sync.status, 0);
        QVERIFY2(sync.out.join("").contains("1 visit sent"), qPrintable(sync.All()));
        QCOMPARE(Count("offline", "SELECT COUNT(*) FROM visits"), 2);
        QCOMPARE(Count("offline", "SELECT COUNT(*) FROM visits WHERE outcome = 'differs'"), 1);
        Outcome again = laptop.Run({"--sync", "--site-book", uri});
        QCOMPARE(again.status, 0);
        QVERIFY2(again.out.join("").contains("0 visits sent"), qPrintable(again.All()));
        QCOMPARE(Count("offline", "SELECT COUNT(*) FROM visits"), 2);

        // Away again; the next run that reaches the server sends first.
        QVERIFY(m_pg->Stop());
        QCOMPARE(laptop.Run(QStringList{"--port", port, "--diff", "held.bin"} + names).status, 0);
        QVERIFY(m_pg->Start());
        Outcome history = laptop.Run(QStringList{"--history"} + names);
        QCOMPARE(history.status, 0);
        QCOMPARE(history.out.size(), 3);
        QCOMPARE(Count("offline", "SELECT COUNT(*) FROM visits"), 3);
    }

    // The server going away in the middle of a visit: the rest of the visit,
    // and the visit whole, waits on the laptop; --sync completes the
    // server's copy, which stays one visit.
    void serverLostMidVisit() {
        QVERIFY(m_pg->CreateDatabase("midvisit"));
        const QString uri = m_pg->Uri("midvisit");
        Laptop laptop;
        const QString port = laptop.Detector();
        QVERIFY(!port.isEmpty());
        QProcess report;
        laptop.Start(
            report, {"--port", port, "--report", "site.pdf", "--seconds", "4", "--site-book", uri});
        // In the book from its first read on, not ended.
        QTRY_VERIFY_WITH_TIMEOUT(Count("midvisit", "SELECT COUNT(*) FROM visits") == 1, 20000);
        QVERIFY(m_pg->Stop());
        const Outcome done = Laptop::Finish(report);
        QVERIFY2(done.status == 0, qPrintable(done.All()));
        QVERIFY2(done.out.join("\n").contains(port + ": visit kept locally: server unreachable ("),
                 qPrintable(done.All()));

        QVERIFY(m_pg->Start());
        QCOMPARE(Count("midvisit", "SELECT COUNT(*) FROM visits WHERE ended IS NULL"), 1);
        QCOMPARE(laptop.Run({"--sync", "--site-book", uri}).status, 0);
        QCOMPARE(Count("midvisit", "SELECT COUNT(*) FROM visits WHERE ended IS NOT NULL AND "
                                   "report LIKE '%/site.pdf'"),
                 1);
        QCOMPARE(Count("midvisit", "SELECT COUNT(*) FROM visits"), 1);
        QCOMPARE(Count("midvisit", "SELECT COUNT(*) FROM visit_reports"), 1);
    }

    // Two laptops at once on a database nobody used yet: the schema made
    // once, every visit there once.
    void twoProcessesAtOnce() {
        QVERIFY(m_pg->CreateDatabase("shared"));
        const QString uri = m_pg->Uri("shared");
        Laptop laptop;
        QStringList ports;
        for (int n = 0; n < 4; ++n)
            ports << laptop.Detector();
        QVERIFY(!ports.contains(QString()));
        QCOMPARE(laptop.Run({"--port", ports[0], "--read", "held.bin"}).status, 0);

        QProcess first;
        QProcess second;
        laptop.Start(first, {"--port", ports[0], "--port", ports[1], "--diff", "held.bin",
                             "--site-book", uri});
        laptop.Start(second, {"--port", ports[2], "--port", ports[3], "--diff", "held.bin",
                              "--site-book", uri});
        const Outcome a = Laptop::Finish(first);
        const Outcome b = Laptop::Finish(second);
        QVERIFY2(a.status == 0 && b.status == 0, qPrintable(a.All() + b.All()));
        QCOMPARE(Count("shared", "SELECT COUNT(DISTINCT port) FROM visits WHERE ended IS NOT "
                                 "NULL AND outcome = 'ok'"),
                 4);
        QCOMPARE(Count("shared", "SELECT COUNT(*) FROM visits"), 4);
        QCOMPARE(Count("shared", "SELECT COUNT(*) FROM schema_version"), 2);
    }

    // The server killed while --sync sends: what went is there once, what
    // did not goes with the next --sync, nothing twice and nothing lost.
    void serverKilledDuringSync() {
        QVERIFY(m_pg->CreateDatabase("killed"));
        const QString uri = m_pg->Uri("killed");
        Laptop laptop;
        qputenv("XDG_DATA_HOME", laptop.Path("data").toLocal8Bit());
        // Visits kept while the server is away, each with writes and a
        // report heavy enough that sending them takes a while.
        QVERIFY(m_pg->Stop());
        constexpr int Visits = 150;
        SiteBookLocation where = ResolveSiteBookLocation(uri);
        QVERIFY(where.IsServer());
        {
            SiteBook book(where);
            QByteArray pdf(96 * 1024, '\0');
            for (int i = 0; i < Visits; ++i) {
                Visit v;
                v.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'));
                v.started = QDateTime::currentDateTimeUtc();
                v.ended = v.started.addSecs(60);
                v.port = "COM1";
                v.site = "Yard";
                v.detector = QString::number(i);
                v.found = v.left = QByteArray(44, char(i));
                for (int w = 0; w < 3; ++w)
                    v.writes << VisitWrite{v.started, QByteArray(40, char(w)), w == 2};
                pdf[0] = char(i);
                v.report = "report.pdf";
                v.reportPdf = pdf;
                v.reportSha256 = QString(64, u'0');
                v.outcome = "ok";
                QVERIFY2(book.Save(v), qPrintable(book.Error()));
                QVERIFY(book.KeptLocallyFor(v.id));
            }
        }
        QVERIFY(m_pg->Start());
        QProcess sync;
        laptop.Start(sync, {"--sync", "--site-book", uri});
        QTRY_VERIFY_WITH_TIMEOUT(Count("killed", "SELECT COUNT(*) FROM visits") > 0, 20000);
        m_pg->Kill();
        const Outcome cut = Laptop::Finish(sync);
        QVERIFY2(cut.status == 5, qPrintable(cut.All()));
        QVERIFY(!cut.All().contains(m_pg->Password()));

        QVERIFY(m_pg->Start());
        const int before = Count("killed", "SELECT COUNT(*) FROM visits");
        QVERIFY(before > 0 && before < Visits);
        const Outcome rest = laptop.Run({"--sync", "--site-book", uri});
        QCOMPARE(rest.status, 0);
        QVERIFY2(rest.out.join("").contains(QStringLiteral("%1 visits sent").arg(Visits - before)),
                 qPrintable(rest.All()));
        QCOMPARE(Count("killed", "SELECT COUNT(*) FROM visits WHERE ended IS NOT NULL"), Visits);
        QCOMPARE(Count("killed", "SELECT COUNT(*) FROM visit_writes"), 3 * Visits);
        QCOMPARE(Count("killed", "SELECT COUNT(*) FROM visit_reports WHERE LENGTH(pdf) = 98304"),
                 Visits);
        SiteBookLocation local;
        local.driver = "QSQLITE";
        local.file = DefaultSiteBookFile();
        SiteBook book(local);
        QList<std::pair<QString, int>> waiting;
        QVERIFY(book.Unsent(where.server.shown, waiting));
        QCOMPARE(waiting.size(), 0);
    }

    // A wrong password is said plainly and never shown; PGPASSWORD and
    // ~/.pgpass give the password as libpq reads them.
    void passwords() {
        QVERIFY(m_pg->CreateDatabase("auth"));
        Laptop laptop;
        const QString port = laptop.Detector();
        const QString secret = "not-the-password-4711";
        const QString wrong = m_pg->Uri("auth", false).replace("dct@", "dct:" + secret + "@");
        const Outcome history = laptop.Run({"--history", "--site-book", wrong});
        QCOMPARE(history.status, 5);
        QVERIFY2(history.err.contains("password authentication failed"), qPrintable(history.All()));
        QVERIFY(!history.All().contains(secret));
        // The visit itself is not lost, but someone must act: 5.
        const Outcome read =
            laptop.Run({"--port", port, "--read", "held.bin", "--site-book", wrong});
        QCOMPARE(read.status, 5);
        QVERIFY2(read.out.join("\n").contains(port + ": visit kept locally: "),
                 qPrintable(read.All()));
        QVERIFY(!read.All().contains(secret));

        const QString bare = m_pg->Uri("auth", false);
        QCOMPARE(laptop.Run({"--history", "--site-book", bare}).status, 5);
        laptop.env["PGPASSWORD"] = m_pg->Password();
        laptop.env["DETECTOR_CONFIG_SITE_BOOK"] = bare;
        QCOMPARE(laptop.Run({"--history"}).status, 0);
        laptop.env.clear();
        QFile pgpass(laptop.Path(".pgpass"));
        QVERIFY(pgpass.open(QIODevice::WriteOnly));
        pgpass.write(QStringLiteral("127.0.0.1:%1:auth:dct:%2\n")
                         .arg(m_pg->Port())
                         .arg(m_pg->Password())
                         .toUtf8());
        pgpass.close();
        QVERIFY(pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const Outcome fromFile = laptop.Run({"--history", "--site-book", bare});
        QCOMPARE(fromFile.status, 0);
        // With the password back, the visit kept locally went first.
        QCOMPARE(fromFile.out.size(), 1);
    }

    // A book made by the previous version, with a visit in it, is brought
    // to this version's schema on first use and keeps its visit.
    void schemaOfThePreviousVersion() {
        QVERIFY(m_pg->CreateDatabase("old"));
        QStringList sql = SiteBookMigrations().constFirst();
        sql.replaceInStrings("{blob}", "BYTEA");
        sql << "CREATE TABLE schema_version (version INTEGER NOT NULL PRIMARY KEY, applied "
               "VARCHAR(32) NOT NULL)"
            << "INSERT INTO schema_version VALUES (1, '2026-03-02T14:10:00.000Z')"
            << "INSERT INTO visits (id, started, ended, \"user\", host, port, site, detector, "
               "version, stored, writes, events, outcome) VALUES ('7d1f3c2e-0000-4000-8000-"
               "000000000001', '2026-03-02T14:00:00.000Z', '2026-03-02T14:10:00.000Z', 'ann', "
               "'laptop', 'COM3', 'Depot', 'Gate', '1.0', 1, 2, 0, 'ok')";
        QVERIFY(!m_pg->Query("old", sql.join(";\n")).isNull());
        Laptop laptop;
        const Outcome history = laptop.Run({"--history", "--site-book", m_pg->Uri("old")});
        QCOMPARE(history.status, 0);
        QCOMPARE(history.out.size(), 1);
        QVERIFY(history.out[0].contains("\"id\":\"7d1f3c2e-0000-4000-8000-000000000001\""));
        QCOMPARE(Count("old", "SELECT MAX(version) FROM schema_version"),
                 int(SiteBookMigrations().size()));
        QCOMPARE(Count("old", "SELECT COUNT(*) FROM visits_unsent"), 0);
        // Nothing kept, nothing to send: and no local book made for asking.
        QCOMPARE(laptop.Run({"--sync", "--site-book", m_pg->Uri("old")}).status, 0);
        QVERIFY(!QFile::exists(laptop.Path("data/Configuration Tools/site-book.sqlite")));
    }

    // libpq's address form: what is taken where, and a password (in the
    // address or its parameters) never in what messages show.
    void serverAddresses() {
        SiteBookServerAddress a;
        QCOMPARE(ParseServerAddress("postgresql://ann:s%40cr%3Bet@db.example.com:6543/site%20book"
                                    "?sslmode=require&connect_timeout=2&application_name=it's",
                                    a),
                 QString());
        QCOMPARE(a.user, "ann");
        QCOMPARE(a.password, "s@cr;et");
        QCOMPARE(a.host, "db.example.com");
        QCOMPARE(a.port, 6543);
        QCOMPARE(a.database, "site book");
        QCOMPARE(a.shown, "postgresql://ann@db.example.com:6543/site book");
        QVERIFY(a.options.contains("sslmode='require'"));
        QVERIFY(a.options.contains("connect_timeout='2'"));
        QVERIFY(!a.options.contains("connect_timeout='5'"));
        QVERIFY(a.options.contains("application_name='it\\'s'"));
        QVERIFY(!a.options.contains("s@cr"));

        SiteBookServerAddress b;
        QCOMPARE(ParseServerAddress("postgres://[::1]/book?password=hidden&user=bob", b),
                 QString());
        QCOMPARE(b.host, "::1");
        QCOMPARE(b.user, "bob");
        QCOMPARE(b.password, "hidden");
        QCOMPARE(b.shown, "postgresql://bob@[::1]/book");
        QVERIFY(!b.options.contains("hidden"));

        SiteBookServerAddress c;
        const QString why = ParseServerAddress("postgresql://ann:topsecret@host:99999/book", c);
        QVERIFY(why.contains("65535"));
        QVERIFY(!why.contains("topsecret"));
        const SiteBookLocation bad =
            ResolveSiteBookLocation("postgresql://ann:topsecret@h1,h2/book");
        QVERIFY(bad.IsServer());
        QVERIFY(bad.error.contains("several hosts"));
        QVERIFY(!bad.error.contains("topsecret") && !bad.Describe().contains("topsecret"));
    }
};

QTEST_GUILESS_MAIN(TestSiteBookServer)
#include "test_sitebook_server.moc"
