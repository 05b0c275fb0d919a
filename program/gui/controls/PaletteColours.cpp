/*
 * Turns colours and pictures meant for a light background into their dark-background counterparts
 * by mirroring HSL lightness; a background counts as dark when its lightness is below 128, and on
 * a light background both overloads return their input unchanged.
 */
#include "PaletteColours.h"

#include <QPalette>
#include <QWidget>

namespace PaletteColours {

bool IsDark(const QColor& background) { return background.toHsl().lightness() < 128; }

QColor For(const QColor& colour, const QColor& background) {
  if (!IsDark(background)) return colour;
  const QColor hsl = colour.toHsl();
  // Example: lightness 40 becomes 215, with hue, saturation and alpha kept.
  return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), 255 - hsl.lightness(), hsl.alpha()).toRgb();
}

QImage For(const QImage& image, const QColor& background) {
  if (!IsDark(background)) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) line[x] = For(QColor::fromRgba(line[x]), background).rgba();
  }
  return out;
}

QColor WindowOf(const QWidget& widget) { return widget.palette().color(QPalette::Window); }

}  // namespace PaletteColours
