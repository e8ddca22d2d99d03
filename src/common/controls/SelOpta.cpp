/*
 * Builds a selector whose items show the texts of a "key:text;" list, while parallel 1-based
 * arrays keep the keys so the selection can be read and set by key. Assigning Lista stores the
 * text and rebuilds through CarregaLista. Selections by index go through selectItem, which raises
 * SelClick or throws when the index is out of range. setChave needs a list to have been built
 * first.
 */
#include "common/controls/SelOpta.h"

#include "platform/error.h"

#include <QComboBox>

namespace zp {

namespace {

constexpr int MaxListLength = 32767; // the list is read with a 16-bit count
constexpr int SelOptaMinHeightTwips = 315;

} // namespace

// The base class is built first, so combo() already exists. activated fires only for a choice the
// user makes, and it is forwarded as SelClick.
SelOpta::SelOpta(QWidget *parent) : DropDownHost(SelOptaMinHeightTwips, parent), m_combo(combo()) {
    connect(m_combo, &QComboBox::activated, this, [this](int) { emit SelClick(); });
}

void SelOpta::setLista(const QString &lista) {
    m_lista = lista;
    CarregaLista();
}

void SelOpta::CarregaLista() {
    if (m_lista.size() > MaxListLength)
        throw Error(errors::Overflow);
    if (m_lista.isEmpty())
        return; // the entries shown stay as they were
    // Example: "A:Um;B:Dois;" gives n = 2. "A:Um;B:Dois" gives n = 1, and "B:Dois" is never read.
    // A text without ";" gives n = 0, an emptied drop-down and the throw from selectItem(0).
    const int n = int(m_lista.count(QLatin1Char(';')));
    m_count = n;
    // Slot 0 of each array stays empty, so entry k sits at index k and matches combo item k - 1.
    m_keys = QStringList(n + 1);
    m_texts = QStringList(n + 1);
    // Set before parsing, so after an entry without ":" the arrays still count as built, with the
    // keys after that entry left empty.
    m_built = true;
    QStringList entries;
    qsizetype start = 0;
    for (int k = 1; k <= n; ++k) {
        const qsizetype end = m_lista.indexOf(QLatin1Char(';'), start);
        entries << m_lista.mid(start, end - start);
        start = end + 1;
    }
    m_combo->clear();
    for (int k = 1; k <= n; ++k) {
        const QString &entry = entries.at(k - 1);
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            m_combo->setCurrentIndex(-1);
            throw Error(errors::InvalidProcedureCall);
        }
        // Only the first ":" splits, so "A:b:c" has key "A" and text "b:c".
        m_keys[k] = entry.left(colon);
        m_texts[k] = entry.mid(colon + 1);
        m_combo->addItem(m_texts.at(k));
    }
    selectItem(0);
}

void SelOpta::selectItem(int index) {
    if (index < 0 || index >= m_combo->count()) {
        m_combo->setCurrentIndex(-1);
        throw Error(errors::InvalidPropertyValue);
    }
    m_combo->setCurrentIndex(index);
    emit SelClick();
}

QString SelOpta::Chave() const {
    if (!m_built)
        return QString();
    // With nothing selected the index is -1, so k is 0 and the empty slot 0 is returned.
    const int k = m_combo->currentIndex() + 1;
    return k >= 0 && k <= m_count ? m_keys.at(k) : QString();
}

void SelOpta::setChave(const QString &chave) {
    // Cleared first, so Found is false after any failure, including both throws below.
    m_found = false;
    if (!m_built) {
        m_combo->setCurrentIndex(-1);
        throw Error(errors::SubscriptOutOfRange);
    }
    const QString wanted = chave.toUpper();
    for (int k = 1; k <= m_count; ++k) {
        if (m_keys.at(k).toUpper() == wanted) {
            m_found = true;
            selectItem(k - 1);
            return;
        }
    }
    // No key matched, so the first entry is selected; this throws when the list has no entries.
    selectItem(0);
}

QFont SelOpta::Fonte() const { return m_combo->font(); }

void SelOpta::setFonte(const QFont &font) {
    m_combo->setFont(font);
    updateGeometry();
    layoutCombo();
}

void SelOpta::Refresh() {
    m_combo->update();
    update();
}

// Lista is read first, so the entries exist before the enabled state and font are applied.
void SelOpta::ReadProperties(const PropertyBag &bag) {
    setLista(bag.ReadProperty(QStringLiteral("Lista"), QString()).toString());
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    setFonte(PropertyBag::fontOf(bag.ReadProperty(QStringLiteral("Fonte")), Fonte()));
}

void SelOpta::WriteProperties(PropertyBag &bag) const {
    bag.WriteProperty(QStringLiteral("Lista"), m_lista, QString());
    bag.WriteProperty(QStringLiteral("Fonte"), Fonte());
    bag.WriteProperty(QStringLiteral("Enabled"), !testAttribute(Qt::WA_ForceDisabled), true);
}

} // namespace zp
