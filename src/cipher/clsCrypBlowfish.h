#pragma once
// The message-content cipher: Blowfish with this system's own S-box arrangement,
// applied to a frame (random head, data length, zero fill) chained in CBC, with
// members for byte arrays, texts, hex texts and files.
//
// Invariants a change must keep (the network's other programs read and write these):
//  - a block is eight bytes read as two big-endian words, L (bytes 0-3) then R (bytes 4-7);
//  - frame: head word 1, head word 2, data length T (each 32-bit little-endian), the T data
//    bytes, then zero fill to the next multiple of 8 (the frame is 12 to 19 bytes longer than T);
//  - the whole frame is chained in CBC with a zero initial value;
//  - hex text form: two upper-case digits per byte, high half first, nothing else;
//  - texts and bytes convert through Windows-1252, one byte per character.

#include "cipher/blowfishtables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace zp {

class clsCrypBlowfish : public QObject {
    Q_OBJECT

public:
    explicit clsCrypBlowfish(QObject *parent = nullptr);
    ~clsCrypBlowfish() override;     // wipes the key text and tables

    // byteArray is replaced by the enciphered frame of its bytes.
    void EncryptByte(QByteArray &byteArray, const QString &key = QString());
    // The enciphered frame of Text as one character per byte, or its hex text form.
    QString EncryptString(const QString &Text, const QString &key = QString(), bool OutputInHex = false);
    // With IsTextInHex, Text is first replaced by the decoded frame text.
    QString DecryptString(QString &Text, const QString &key = QString(), bool IsTextInHex = false);
    // byteArray (a frame) is replaced by its data; after a failed check it keeps what was deciphered.
    void DecryptByte(QByteArray &byteArray, const QString &key = QString());
    // Write-only key. Same text again: nothing happens. Empty text after a key: error 9.
    void Key(const QString &New_Value);
    bool EncryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key = QString());
    bool DecryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key = QString());

    // True when the last decipherment ended with a frame that passed the size check;
    // false after a failed one, and before any.
    bool lastFrameOk() const { return m_lastFrameOk; }

    // Fixed head words for reproducible frames (tests); std::nullopt restores random heads.
    void setFixedHead(std::optional<std::array<std::uint32_t, 2>> head) { m_fixedHead = head; }

signals:
    void Progress(int Percent);

private:
    void applyKey(const QString &key);
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    std::uint32_t RoundFunction(std::uint32_t x) const;
    std::uint32_t headWord() const;

    // Progress after the block at offset o of a frame of n bytes.
    struct ProgressState {
        qint64 last = 0;
        qint64 next = 0;
    };
    void progressStep(qint64 o, qint64 n, ProgressState &state);

    void BufferAppend(const char *bytes, qsizetype length);
    void BufferReserve(qsizetype length);
    QByteArrayView BufferGet() const;
    void BufferReset();
    QString ToHex(const QByteArray &bytes);
    QByteArray FromHex(const QString &text);
    static bool FilePresent(const QString &path);
    bool transformFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key,
                       bool encipher);

    blowfish::PArray m_P;
    blowfish::SBoxes m_S;
    QString m_keyText;

    QByteArray m_buffer;
    qsizetype m_bufferUsed = 0;
    qsizetype m_bufferCapacity = 0;

    bool m_lastFrameOk = false;
    std::optional<std::array<std::uint32_t, 2>> m_fixedHead;
};

} // namespace zp
