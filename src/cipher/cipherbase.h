#pragma once
// What every cipher class of the program shares: the Progress event and its rule,
// the hex text form with its growing byte buffer, and reading and writing whole files.
//
// Invariants a change must keep (stored data and the network's other programs rely on them):
//  - hex text form, writing: two upper-case digits per byte, high half first, no separators;
//  - hex text form, reading: pairs from the first character (an odd last character alone),
//    each read as far as its leading hex digits go, either case (none: 0);
//  - Progress after the block at offset o of a whole n: when o reaches the threshold,
//    Int(o / n * 100) is raised and the threshold becomes (value + 1) / 100 * n + 1,
//    rounded half to even;
//  - an output file is written beside its target and renamed into place: a failed write
//    leaves the old file whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>

namespace zp {

namespace cipher {
// Value of a hex digit (either case), -1 for any other character.
constexpr int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}
} // namespace cipher

class CipherBase : public QObject {
    Q_OBJECT

public:
    // True when the last decipherment passed its check (the frame's size descriptor, or the
    // class's own); false after a failed one, and before any.
    bool lastFrameOk() const { return m_lastFrameOk; }

signals:
    void Progress(int Percent);

protected:
    explicit CipherBase(QObject *parent = nullptr);
    ~CipherBase() override; // wipes the last frame's bytes

    struct ProgressState {
        qint64 last = 0;
        qint64 next = 0;
    };
    // Raises Progress for the block at offset o of a whole n when o has reached the threshold.
    void progressAt(qint64 o, qint64 n, ProgressState &state) {
        if (o >= state.next)
            progressStep(o, n, state);
    }
    void progressStep(qint64 o, qint64 n, ProgressState &state);

    void BufferAppend(const char *bytes, qsizetype length);
    void BufferReserve(qsizetype length);
    QByteArrayView BufferGet() const;
    void BufferReset();
    QString ToHex(const QByteArray &bytes);
    QByteArray FromHex(const QString &text);
    static bool FilePresent(const QString &path);

    // Reads InFile whole, lets work change the bytes and writes them to OutFile.
    // False when InFile is absent, OutFile exists and Overwrite is false, InFile is empty
    // and emptyInputAllowed is false, or on any error (work's errors included).
    bool transformFile(const QString &InFile, const QString &OutFile, bool Overwrite, bool emptyInputAllowed,
                       const std::function<void(QByteArray &)> &work);

    bool m_lastFrameOk = false;

private:
    QByteArray m_buffer;
    qsizetype m_bufferUsed = 0;
    qsizetype m_bufferCapacity = 0;
};

} // namespace zp
