/*
 * Holds the two static descriptions of the client and supplier equivalences, built once on first
 * call and picked by table.
 */
#include "network/equivalencekind.h"

namespace zp::network {

const EquivalenceKind &equivalenceKind(EquivalenceTable table) {
    // Fields follow the struct's order; clients get the taller dialog (5325 against 4965 twips)
    // and no asterisk in base names.
    static const EquivalenceKind clientes{
        EquivalenceTable::Clientes,
        QStringLiteral("EquivalenciasClientes"),
        QStringLiteral("frmEquivalenciaClientesBVX"),
        QStringLiteral("Definição de Equivalências de Entidades BVX com Clientes Externos"),
        QStringLiteral("frmEquivalenciaClientesBVXIns"),
        QStringLiteral("Menutenção de Registos - Clientes"),
        QStringLiteral("Entidade BVX Activa    (Embora seja recebida a mensagem, não é gerado o ficheiro do "
                       "cliente respectivo)"),
        QStringLiteral("CaminhoGeral_Recepcao"),
        5325,
        false,
    };
    static const EquivalenceKind fornecedores{
        EquivalenceTable::Fornecedores,
        QStringLiteral("EquivalenciasFornecedores"),
        QStringLiteral("frmEquivalenciaFornecedoresBVX"),
        QStringLiteral("Definição de Equivalências de Entidades BVX com Fornecedores Externos"),
        QStringLiteral("frmEquivalenciaFornecedoresBVXIns"),
        QStringLiteral("Menutenção de Registos - Fornecedores"),
        QStringLiteral("Entidade BVX Activa    (Os ficheiros nunca são enviados - ficam no repositório)"),
        QStringLiteral("CaminhoGeral_Envio"),
        4965,
        true,
    };
    // Any value other than Clientes yields the supplier kind.
    return table == EquivalenceTable::Clientes ? clientes : fornecedores;
}

} // namespace zp::network
