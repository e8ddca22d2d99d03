#pragma once
// The single settings row of ParamGeral as the settings window edits it: the
// general reception and sending folders, the seconds between controller
// cycles and the automatic start of the controller.

#include "common/text/currency.h"

#include <QString>

namespace zp::shell {

struct GeneralSettings {
    QString caminhoRecepcao;         // CaminhoGeral_Recepcao, as stored
    QString caminhoEnvio;            // CaminhoGeral_Envio, as stored
    Currency segundos;               // TempoEnvio: the number its text starts with
    bool arranqueAutomatico = false; // ArranqueAutomatico is exactly "S"

    // Reads the first row, each column on a connection of its own (each shows
    // the connection error when the server cannot be reached); a column that
    // cannot be read stays empty, 0 or false.
    static GeneralSettings read();

    // Writes the four columns into the first row, adding it when there is
    // none. False, with nothing written, when the connection does not open
    // (its error has been shown); any other failure is logged and skipped, a
    // column its table refuses costing only that column.
    bool write() const;
};

} // namespace zp::shell
