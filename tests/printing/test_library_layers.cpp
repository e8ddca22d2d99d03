// The printing sources keep their layers: no include cycle between files (a
// header and its .cpp taken together), and the engine and the stored files
// include nothing of the document layer or of each other.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Source = QStringLiteral(ZP_TEST_DATA_DIR "/../../../src/");

// "printing/engine/pageview" for src/printing/engine/pageview.h and .cpp.
QString componentOf(const QString &relative) { return relative.section(QLatin1Char('.'), 0, 0); }

QMap<QString, QSet<QString>> printingIncludes() {
    static const QRegularExpression include(QStringLiteral("^#include \"(printing/[^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QMap<QString, QSet<QString>> graph;
    QDirIterator files(Source + QStringLiteral("printing"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    const QDir root(Source);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString from = componentOf(root.relativeFilePath(path));
        QSet<QString> &to = graph[from];
        auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QString target = componentOf(matches.next().captured(1));
            if (target != from)
                to.insert(target);
        }
    }
    return graph;
}

QString libraryOf(const QString &component) {
    if (component.startsWith(QStringLiteral("printing/engine/")))
        return QStringLiteral("engine");
    if (component.startsWith(QStringLiteral("printing/storedfiles/")))
        return QStringLiteral("stored files");
    return QStringLiteral("document");
}

// A cycle through start, as "a -> b -> a", or "".
QString cycleFrom(const QMap<QString, QSet<QString>> &graph, const QString &start) {
    QStringList path{start};
    QSet<QString> seen;
    std::function<bool(const QString &)> walk = [&](const QString &at) {
        for (const QString &next : graph.value(at)) {
            if (next == start) {
                path << next;
                return true;
            }
            if (seen.contains(next))
                continue;
            seen.insert(next);
            path << next;
            if (walk(next))
                return true;
            path.removeLast();
        }
        return false;
    };
    return walk(start) ? path.join(QStringLiteral(" -> ")) : QString();
}

} // namespace

TEST(PrintingLayers, NoIncludeCycleAndLibrariesPointOneWay) {
    const auto graph = printingIncludes();
    ASSERT_GT(graph.size(), 20); // the sources were found
    for (auto it = graph.begin(); it != graph.end(); ++it) {
        EXPECT_EQ(cycleFrom(graph, it.key()).toStdString(), std::string());
        for (const QString &target : it.value()) {
            const QString from = libraryOf(it.key()), to = libraryOf(target);
            const bool allowed = from == to || (from == QStringLiteral("document") && to == QStringLiteral("engine"));
            EXPECT_TRUE(allowed) << it.key().toStdString() << " includes " << target.toStdString();
        }
    }
}
