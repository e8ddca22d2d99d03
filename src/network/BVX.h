#pragma once
// Start-up seeding of the default equivalences: every authorised entity gets
// an inactive client and supplier equivalence with each default partner.

#include <QList>
#include <QString>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::BVX {

struct DefaultPartner {
    QString codigo; // 4-character network code
    QString nome;   // display name, at most 100 characters
};

// The six default partners, in seeding order.
const QList<DefaultPartner> &defaultPartners();

// Over a connection of its own (Abre_Connexao with its defaults), adds for
// each entity of ClientesBVX, in code order, the missing default rows: six
// client rows, then six supplier rows, never one pairing an entity with its
// own code. Existing pairs are left as they are. Shows nothing of its own and
// never throws.
void Lista_de_EntidadesBVX();

// The same on an open connection (left open).
void seedDefaultEquivalences(db::Connection &conn);

} // namespace zp::BVX
