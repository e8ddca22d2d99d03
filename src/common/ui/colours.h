#pragma once
// Named colour numbers (red in the lowest byte, green next, blue third).

#include <QtGlobal>

namespace zp::Tessun {

constexpr qint32 VERDE_ESCURO = 32768; // green 128
constexpr qint32 MAGNENTA = 16711935;  // red 255, blue 255
constexpr qint32 CINZENTO = 12632256;  // 192, 192, 192
constexpr qint32 BRANCO = 16777215;
constexpr qint32 PRETO = 0;
constexpr qint32 AMARELO = 65535; // red 255, green 255
constexpr qint32 VERMELHO = 255;
constexpr qint32 VERDE = 65280;   // green 255
constexpr qint32 AZUL = 12582912; // blue 192, not 255

} // namespace zp::Tessun
