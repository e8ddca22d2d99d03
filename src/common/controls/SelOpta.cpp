#include "common/controls/SelOpta.h"

#include "common/ui/keyboard.h"
#include "platform/error.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QResizeEvent>

namespace zp {

namespace {

constexpr int MaxListLength = 32767;   // the list is read with a 16-bit count
constexpr int InvalidPropertyValue = 380;
constexpr int MinHeightTwips = 315;

} // namespace

SelOpta::SelOpta(QWidget *parent) : QWidget(parent), m_combo(new QComboBox(this)) {
    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_combo->setEditable(false);   // pick an entry, type nothing of one's own
    m_combo->move(0, 0);
    m_combo->installEventFilter(this);
    setFocusProxy(m_combo);
    setFocusPolicy(m_combo->focusPolicy());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_combo, &QComboBox::activated, this, [this](int) { emit SelClick(); });
    layoutCombo();
}

void SelOpta::setLista(const QString &lista) {
    m_lista = lista;
    CarregaLista();
}

void SelOpta::CarregaLista() {
    if (m_lista.size() > MaxListLength)
        throw Error(errors::Overflow, QStringLiteral("Capacidade excedida"));
    if (m_lista.isEmpty())
        return;   // the entries shown stay as they were
    const int n = int(m_lista.count(QLatin1Char(';')));
    m_count = n;
    m_keys = QStringList(n + 1);
    m_texts = QStringList(n + 1);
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
            throw Error(errors::InvalidProcedureCall,
                        QStringLiteral("Chamada de procedimento ou argumento inválido"));
        }
        m_keys[k] = entry.left(colon);
        m_texts[k] = entry.mid(colon + 1);
        m_combo->addItem(m_texts.at(k));
    }
    selectItem(0);
}

void SelOpta::selectItem(int index) {
    if (index < 0 || index >= m_combo->count()) {
        m_combo->setCurrentIndex(-1);
        throw Error(InvalidPropertyValue, QStringLiteral("Valor de propriedade inválido"));
    }
    m_combo->setCurrentIndex(index);
    emit SelClick();
}

QString SelOpta::Chave() const {
    if (!m_built)
        return QString();
    const int k = m_combo->currentIndex() + 1;
    return k >= 0 && k <= m_count ? m_keys.at(k) : QString();
}

void SelOpta::setChave(const QString &chave) {
    m_found = false;
    if (!m_built) {
        m_combo->setCurrentIndex(-1);
        throw Error(errors::SubscriptOutOfRange, QStringLiteral("Subscrito fora do intervalo"));
    }
    const QString wanted = chave.toUpper();
    for (int k = 1; k <= m_count; ++k) {
        if (m_keys.at(k).toUpper() == wanted) {
            m_found = true;
            selectItem(k - 1);
            return;
        }
    }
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

QSize SelOpta::sizeHint() const {
    const QSize combo = m_combo->sizeHint();
    return {combo.width(), combo.height()};
}

QSize SelOpta::minimumSizeHint() const { return {0, m_combo->sizeHint().height()}; }

void SelOpta::layoutCombo() {
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int minHeight = ui::twipsToPixelsY(MinHeightTwips, this);
    if (height() < minHeight)
        resize(width(), minHeight);
    const int comboHeight = m_combo->sizeHint().height();
    m_combo->setGeometry(0, 0, width(), comboHeight);
    if (height() != comboHeight)
        resize(width(), comboHeight);
    m_inLayout = false;
}

void SelOpta::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutCombo();
}

void SelOpta::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutCombo();
}

bool SelOpta::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_combo || event->type() != QEvent::KeyPress || m_filtering)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int original = ui::keyAsciiOf(key);
    if (original == 0)
        return false;
    int code = original;
    emit KeyPress(code);
    if (code == original)
        return false;
    if (code != 0) {   // the drop-down acts on the changed character
        QKeyEvent replacement(QEvent::KeyPress, code == 13 ? int(Qt::Key_Return) : QChar(code).toUpper().unicode(),
                              key->modifiers(), QString(QChar(code)));
        m_filtering = true;
        QApplication::sendEvent(m_combo, &replacement);
        m_filtering = false;
    }
    return true;
}

} // namespace zp
