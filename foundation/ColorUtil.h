#pragma once

#include <cstdint>
#include <functional>

/// A colour as the stored formats know it: 0x00BBGGRR, or a negative value 0xFF0000nn that names
/// the system colour nn of a user-interface element.
using TColor = std::int32_t;

/// A colour from its red, green and blue channels (0..255).
constexpr TColor RGBColor(int red, int green, int blue) {
  return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int ColorRed(TColor c) { return c & 0xFF; }
constexpr int ColorGreen(TColor c) { return (c >> 8) & 0xFF; }
constexpr int ColorBlue(TColor c) { return (c >> 16) & 0xFF; }

/// System colours are resolved through this function; the GUI layer may install one that reads
/// the application palette (`SetSystemColorResolver`). Without one a fixed classic table answers.
TColor ColorToRGB(TColor color);
/// Installs the resolver of system colour indexes (0..30); an empty function restores the table.
void SetSystemColorResolver(std::function<TColor(int index)> resolver);

/// Lighter, darker and mixed colours, HSV colours, a sequence of well-separated colours, and a
/// similarity test. Percent arguments are 0..100. Main thread only for the hue sequence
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
