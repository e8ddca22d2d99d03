// The contact picker opening an address book of vCard cards (read from the
// file, listed, sorted by name, window set up), beside a bare loop: the same
// names and addresses as plain QTreeWidgetItems of a plain QTreeWidget,
// sorted with sortItems. And a 2.1 book whose values are quoted-printable,
// soft-broken over many lines behind long parameter heads, read, beside a
// bare loop that reads the file and finds its lines. us_per_card compares
// sizes: it should stay flat from 1,000 to 100,000 cards. And one card of a
// large photo, read, beside the same bare loop over its file.

#include "benchsupport.h"
#include "listview/ZBrowseForOutLookContacts.h"
#include "platform/contacts/vcard.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace zp::bench;

namespace {

// One book per size, made once: nine contacts in ten (one with no address),
// and every tenth card a list of ten members, half of them by UID.
struct Book {
    QTemporaryDir dir;
    QString path;
    QList<std::pair<QString, QString>> rows; // what the picker lists
    explicit Book(int cards) {
        path = dir.filePath(QStringLiteral("contactos.vcf"));
        QByteArray text;
        for (int i = 0; i < cards; ++i) {
            const QString name = QStringLiteral("Pessoa %1").arg((i * 7919) % 1000003);
            if (i % 10 == 9) {
                text += "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Lista " + QByteArray::number(i) + "\r\n";
                QStringList members;
                for (int k = 1; k <= 10; ++k) {
                    const int at = (i * 31 + k * 97) % std::max(1, i);
                    if (k % 2)
                        text += "MEMBER:urn:uuid:c-" + QByteArray::number(at) + "\r\n";
                    else
                        text += "MEMBER:mailto:m" + QByteArray::number(at) + "@x.pt\r\n";
                }
                text += "END:VCARD\r\n";
                continue;
            }
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c-" + QByteArray::number(i) + "\r\nFN:" + name.toUtf8() + "\r\n";
            if (i % 10 != 3)
                text += "EMAIL;TYPE=INTERNET:p" + QByteArray::number(i) + "@empresa.pt\r\n";
            text += "TEL:+351 210 000 000\r\nEND:VCARD\r\n";
            if (i % 10 != 3)
                rows.append({name, QStringLiteral("p%1@empresa.pt").arg(i)});
        }
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    static Book &of(int cards) {
        auto &books = all();
        auto &b = books[cards];
        if (!b)
            b = std::make_unique<Book>(cards);
        return *b;
    }
    static std::map<int, std::unique_ptr<Book>> &all() {
        static std::map<int, std::unique_ptr<Book>> books;
        return books;
    }
};

// A 2.1 book: each card's name and note in quoted-printable, the note
// soft-broken over 8 lines behind a parameter head of 120 bytes: 100,000
// cards stay within the file limit.
struct SoftBreakBook {
    QTemporaryDir dir;
    QString path;
    explicit SoftBreakBook(int cards) {
        path = dir.filePath(QStringLiteral("contactos21.vcf"));
        const QByteArray head = "NOTE;X-ORIGEM=" + QByteArray(120, 'o') + ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
        QByteArray text;
        for (int i = 0; i < cards; ++i) {
            const QByteArray n = QByteArray::number(i);
            text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Pessoa;" + n +
                    "\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o =\r\nPessoa " + n +
                    "\r\nEMAIL;INTERNET:p" + n + "@empresa.pt\r\n" + head;
            for (int line = 0; line < 8; ++line)
                text += "Linha =C3=A9 " + QByteArray::number(line) + "=\r\n";
            text += "fim\r\nEND:VCARD\r\n";
        }
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    static SoftBreakBook &of(int cards) {
        auto &b = all()[cards];
        if (!b)
            b = std::make_unique<SoftBreakBook>(cards);
        return *b;
    }
    static std::map<int, std::unique_ptr<SoftBreakBook>> &all() {
        static std::map<int, std::unique_ptr<SoftBreakBook>> books;
        return books;
    }
};

// One 2.1 card holding a photo of that many MiB in base64 lines of their
// own, as address books write it, and an address after it.
struct LargeCardBook {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
    explicit LargeCardBook(int mebibytes) {
        path = dir.filePath(QStringLiteral("foto.vcf"));
        QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Foto Grande\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n";
        const QByteArray line = QByteArray(76, 'Q') + "\r\n";
        while (text.size() < qint64(mebibytes) * 1024 * 1024)
            text += line;
        text += "\r\nEMAIL;INTERNET:foto@empresa.pt\r\nEND:VCARD\r\n";
        bytes = text.size();
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    static LargeCardBook &of(int mebibytes) {
        auto &b = all()[mebibytes];
        if (!b)
            b = std::make_unique<LargeCardBook>(mebibytes);
        return *b;
    }
    static std::map<int, std::unique_ptr<LargeCardBook>> &all() {
        static std::map<int, std::unique_ptr<LargeCardBook>> books;
        return books;
    }
};

void cardCounters(benchmark::State &state, int cards) {
    state.counters["cards_per_s"] = benchmark::Counter(double(state.iterations()) * cards, benchmark::Counter::kIsRate);
    state.counters["us_per_card"] = benchmark::Counter(double(state.iterations()) * cards,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PickerOpens(benchmark::State &state) {
    const int cards = int(state.range(0));
    Book &book = Book::of(cards);
    zp::contacts::VCardSource source(book.path);
    zp::ui::DialogScript script;
    for (auto _ : state) {
        int listed = 0;
        script.onDialog([&](QDialog &d) {
            listed = d.findChild<QTreeWidget *>(QStringLiteral("lvwContacts"))->topLevelItemCount();
            return int(QDialog::Rejected);
        });
        zp::ZBrowseForOutLookContacts picker(source);
        benchmark::DoNotOptimize(picker.ShowForm());
        if (listed == 0)
            state.SkipWithError("nothing listed");
    }
    cardCounters(state, cards);
}

void BM_bareOpens(benchmark::State &state) {
    const int cards = int(state.range(0));
    Book &book = Book::of(cards);
    for (auto _ : state) {
        QTreeWidget tree;
        tree.setColumnCount(2);
        for (const auto &[name, email] : std::as_const(book.rows)) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, name);
            item->setText(1, email);
            item->setCheckState(0, Qt::Checked);
            tree.addTopLevelItem(item);
        }
        tree.sortItems(0, Qt::AscendingOrder);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    cardCounters(state, cards);
}

void BM_SoftBreakBookReads(benchmark::State &state) {
    const int cards = int(state.range(0));
    zp::contacts::VCardSource source(SoftBreakBook::of(cards).path);
    for (auto _ : state) {
        const zp::contacts::ContactBook book = source.read();
        if (book.entries.size() != cards)
            state.SkipWithError("cards lost");
    }
    cardCounters(state, cards);
}

void BM_bareSoftBreakBookReads(benchmark::State &state) {
    const int cards = int(state.range(0));
    const QString path = SoftBreakBook::of(cards).path;
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("no book");
        const QByteArray bytes = f.readAll();
        qsizetype lines = 0;
        for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    cardCounters(state, cards);
}

// us_per_mib compares sizes: it should stay flat from 1 to 32 MiB.
void mebibyteCounters(benchmark::State &state, qint64 bytes) {
    const double mebibytes = double(state.iterations()) * double(bytes) / (1024.0 * 1024.0);
    state.counters["us_per_mib"] =
        benchmark::Counter(mebibytes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LargeCardReads(benchmark::State &state) {
    const LargeCardBook &book = LargeCardBook::of(int(state.range(0)));
    zp::contacts::VCardSource source(book.path);
    for (auto _ : state) {
        const zp::contacts::ContactBook read = source.read();
        if (read.entries.size() != 1 || read.entries.at(0).addresses.size() != 1)
            state.SkipWithError("card lost");
    }
    mebibyteCounters(state, book.bytes);
}

void BM_bareLargeCardReads(benchmark::State &state) {
    const LargeCardBook &book = LargeCardBook::of(int(state.range(0)));
    for (auto _ : state) {
        QFile f(book.path);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("no book");
        const QByteArray bytes = f.readAll();
        qsizetype lines = 0;
        for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    mebibyteCounters(state, book.bytes);
}

// The large book runs a few times, so that its first run's fresh memory is
// not the whole measure.
BENCHMARK(BM_PickerOpens)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickerOpens)->Arg(100000)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareOpens)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareOpens)->Arg(100000)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftBreakBookReads)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftBreakBookReads)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareSoftBreakBookReads)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareSoftBreakBookReads)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeCardReads)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeCardReads)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareLargeCardReads)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareLargeCardReads)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = runBenchmarks(argc, argv);
    Book::all().clear();
    SoftBreakBook::all().clear();
    LargeCardBook::all().clear();
    return result;
}
