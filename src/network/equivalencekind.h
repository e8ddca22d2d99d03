#pragma once
// What differs between the client and the supplier equivalences: one table of
// names and texts that the shared list window and edit dialog read.

#include <QString>

namespace zp::network {

enum class EquivalenceTable { Clientes, Fornecedores };

struct EquivalenceKind {
    EquivalenceTable table;
    QString tableName;      // EquivalenciasClientes / EquivalenciasFornecedores
    QString listWindowName; // frmEquivalencia...BVX
    QString listCaption;
    QString dialogName; // frmEquivalencia...BVXIns
    QString dialogCaption;
    QString activoCaption;       // caption of chkActivo
    QString defaultFolderColumn; // column of ParamGeral proposed as the folder
    double dialogHeightTwips;
    bool baseNameKeepsAsterisk; // a supplier base name may be a wildcard pattern

    bool isClient() const { return table == EquivalenceTable::Clientes; }
};

const EquivalenceKind &equivalenceKind(EquivalenceTable table);

} // namespace zp::network
