#pragma once

#include "foundation/Values.h"

/// A colour from its red, green and blue channels (0..255).
constexpr TColor RGBColor(int red, int green, int blue) {
  return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int ColorRed(TColor c) { return static_cast<int>(c) & 0xFF; }
constexpr int ColorGreen(TColor c) { return (static_cast<int>(c) >> 8) & 0xFF; }
constexpr int ColorBlue(TColor c) { return (static_cast<int>(c) >> 16) & 0xFF; }
/// a x b / c rounded half away from zero (c > 0), as colour steps and drawn bounds are computed.
int MulDiv(int a, int b, int c);

/// Lighter, darker and mixed colours, HSV colours, a sequence of well-separated colours, and a
/// similarity test. Percent arguments are 0..100; system colours are resolved by `ColorToRGB`. Main thread only for the hue sequence
/// (`NextHSVColor`, `RandomHSVColor`); the rest is reentrant.
class TColorUtil {
public:
  TColorUtil();

  /// The hue of the last colour of the sequence, in degrees.
  double NextHue = 0;

  static TColor Darker(TColor color, int percent);
  static TColor Lighter(TColor color, int percent);
  static TColor Dark(TColor color) { return Darker(color, 50); }
  static TColor SlightlyDark(TColor color) { return Darker(color, 25); }
  static TColor VeryDark(TColor color) { return Darker(color, 75); }
  static TColor Light(TColor color) { return Lighter(color, 50); }
  static TColor SlightlyLight(TColor color) { return Lighter(color, 25); }
  static TColor VeryLight(TColor color) { return Lighter(color, 75); }
  static TColor Mix(TColor startColor, TColor endColor, int startTransparencyPercent);
  /// Saturation and value 0..1; a negative hue gives black.
  static TColor HSVColor(int hueDegree, double saturation, double value);
  TColor NextHSVColor();
  TColor RandomHSVColor();
  static TColor RandomColor(int steps, int start);
  /// A three-zone scale; `levelMid` must be above 0 and `levelHigh` below 100.
  static TColor PercentColor(double percent, double levelMid, double levelHigh, TColor colorLow, TColor colorMid,
                             TColor colorHigh);
  static bool SameColor(TColor c1, TColor c2, int deltaPercent);
};

/// The process-wide instance.
extern TColorUtil ColorUtil;
