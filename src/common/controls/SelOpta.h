#pragma once
// Option selector: a drop-down list (no typing) filled from a key:text list
// ("key:text;key:text;..."), showing the texts and keeping the keys, so the
// host reads and sets the selection by key (Chave).
//
// Key:text list: one entry per ";" (text after the last ";" is ignored); an
// entry's key is the part before its first ":", its text everything after
// it; neither is trimmed. Keys compare after upper-casing both sides.

#include "common/controls/DropDownHost.h"
#include "common/controls/propertybag.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace zp {

class SelOpta : public DropDownHost {
    Q_OBJECT
    Q_PROPERTY(QString Lista READ Lista WRITE setLista)
    Q_PROPERTY(QString Chave READ Chave WRITE setChave)
    Q_PROPERTY(QFont Fonte READ Fonte WRITE setFonte)
    Q_PROPERTY(bool Found READ Found)
public:
    explicit SelOpta(QWidget *parent = nullptr);

    // The list text last assigned. Writing stores it and rebuilds the
    // drop-down (a non-empty text replaces every entry and selects the first,
    // raising SelClick; "" leaves the entries as they are). Throws zp::Error:
    // Overflow for a text over 32,767 characters (entries unchanged);
    // InvalidProcedureCall for an entry without ":" (the items before it stay,
    // nothing selected); 380 for a non-empty text without ";" (emptied).
    QString Lista() const { return m_lista; }
    void setLista(const QString &lista);

    // The key of the selected entry; "" when none (never throws).
    QString Chave() const;
    // Selects the first entry with that key (ignoring case) and sets Found,
    // else the first entry with Found false; raises SelClick. Throws
    // zp::Error: SubscriptOutOfRange before any non-empty list was assigned,
    // 380 when the list has no entries.
    void setChave(const QString &chave);

    bool Enabled() const { return isEnabled(); }
    QFont Fonte() const;
    void setFonte(const QFont &font);
    // True when the last assignment to Chave found its key.
    bool Found() const { return m_found; }
    void Refresh();

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

signals:
    // The drop-down's selection was set: by the user, by a rebuild, or by
    // a write of Chave.
    void SelClick();

private:
    void CarregaLista();
    void selectItem(int index);

    QComboBox *m_combo;
    QString m_lista;
    int m_count = 0;
    bool m_built = false; // the key and text arrays exist
    QStringList m_keys;   // 0..N, [0] = ""
    QStringList m_texts;
    bool m_found = false;
};

} // namespace zp
