/*
 * Does channel arithmetic on packed colours whose red sits in the lowest byte. The darker, lighter
 * and mixed colours split a resolved colour into channels, work in whole percents through MulDiv
 * or a weighted sum, and pack the limited results again; PercentColor only picks two colours and a
 * share for Mix. The hue sequence lives in NextHue: the constructor and RandomHSVColor set it at
 * random, NextHSVColor moves it on, and both turn it into a colour through HSVColor.
 */
#include "foundation/ColorUtil.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdlib>

TColorUtil ColorUtil;

// Adds half the divisor before the truncating division, on the absolute value so that both signs
// round alike: 5 x 50 / 100 gives (500 + 100) / 200 = 3, and -5 gives -3. The product is 64-bit
// because two ints can overflow an int.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  const long long r = (2 * std::llabs(p) + c) / (2LL * c);
  return static_cast<int>(p < 0 ? -r : r);
}

namespace {

int clampChannel(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 255)); }

int channel(double v) { return clampChannel(static_cast<long long>(std::nearbyint(v * 255.0))); }

// bounded() excludes its upper limit, hence the + 1.
int randomUpTo(int inclusiveMax) {
  return inclusiveMax <= 0 ? 0 : static_cast<int>(QRandomGenerator::global()->bounded(inclusiveMax + 1));
}

}  // namespace

TColorUtil::TColorUtil() { RandomHSVColor(); }

TColor TColorUtil::Darker(TColor color, int percent) {
  const TColor c = ColorToRGB(color);
  const auto dim = [percent](int ch) { return clampChannel(ch - MulDiv(ch, percent, 100)); };
  return RGBColor(dim(ColorRed(c)), dim(ColorGreen(c)), dim(ColorBlue(c)));
}

TColor TColorUtil::Lighter(TColor color, int percent) {
  const TColor c = ColorToRGB(color);
  // Takes the share of the distance left to 255: channel 200 at 50 percent gains 28 and becomes
  // 228.
  const auto lift = [percent](int ch) { return clampChannel(ch + MulDiv(255 - ch, percent, 100)); };
  return RGBColor(lift(ColorRed(c)), lift(ColorGreen(c)), lift(ColorBlue(c)));
}

TColor TColorUtil::Mix(TColor startColor, TColor endColor, int startTransparencyPercent) {
  const int p = std::clamp(startTransparencyPercent, 0, 100);
  // At either end the argument comes back as it was passed, so a system colour stays unresolved.
  if (p == 100)
    return startColor;
  if (p == 0)
    return endColor;
  const TColor s = ColorToRGB(startColor);
  const TColor e = ColorToRGB(endColor);
  const auto blend = [p](int start, int end) { return clampChannel((end * (100 - p) + start * p) / 100); };
  return RGBColor(blend(ColorRed(s), ColorRed(e)), blend(ColorGreen(s), ColorGreen(e)),
                  blend(ColorBlue(s), ColorBlue(e)));
}

TColor TColorUtil::HSVColor(int hueDegree, double saturation, double value) {
  if (hueDegree < 0)
    return clBlack;
  const int sector = (hueDegree / 60) % 6;
  // The position inside the 60-degree sector, 0 to below 1: hue 90 lies in sector 1 at 0.5.
  const double f = hueDegree / 60.0 - hueDegree / 60;
  const double p = value * (1 - saturation);
  const double q = value * (1 - saturation * f);
  const double t = value * (1 - saturation * (1 - f));
  double r = value, g = t, b = p;
  switch (sector) {
  case 1:
    r = q;
    g = value;
    b = p;
    break;
  case 2:
    r = p;
    g = value;
    b = t;
    break;
  case 3:
    r = p;
    g = q;
    b = value;
    break;
  case 4:
    r = t;
    g = p;
    b = value;
    break;
  case 5:
    r = value;
    g = p;
    b = q;
    break;
  default: break;
  }
  return RGBColor(channel(r), channel(g), channel(b));
}

TColor TColorUtil::RandomHSVColor() {
  NextHue = randomUpTo(359);
  return HSVColor(static_cast<int>(NextHue), 0.6, 0.9);
}

TColor TColorUtil::NextHSVColor() {
  NextHue += 37.37;
  // Keeps the fraction while wrapping: 350 moves to 387.37 and becomes 27.37.
  while (NextHue > 360)
    NextHue -= 360;
  return HSVColor(static_cast<int>(NextHue), 0.50 + 0.01 * randomUpTo(19), 0.90 + 0.01 * randomUpTo(9));
}

TColor TColorUtil::RandomColor(int steps, int start) {
  const int size = steps > 0 ? 256 / steps : 255;
  int ch[3];
  for (int &c : ch) {
    const int n = std::max(randomUpTo(steps), start);
    // Four steps give a size of 64, and 4 x 64 = 256 has to be cut to 255.
    c = std::min(n * size, 255);
  }
  return RGBColor(ch[0], ch[1], ch[2]);
}

TColor TColorUtil::PercentColor(double percent, double levelMid, double levelHigh, TColor colorLow, TColor colorMid,
                                TColor colorHigh) {
  // Mix limits the share to 0..100 anyway; limiting first keeps the conversion to int defined.
  const auto share = [](double v) {
    return 100 - static_cast<int>(std::nearbyint(std::clamp(v * 100, -1000.0, 1000.0)));
  };
  // Between levelMid and levelHigh the ratio exceeds 1, so Mix limits the share to 0 and gives
  // plain colorMid. With levels 50 and 80, 25 is half low and half mid, 90 half mid and half high.
  if (percent <= levelHigh)
    return Mix(colorLow, colorMid, share(percent / levelMid));
  return Mix(colorMid, colorHigh, share((percent - levelHigh) / (100 - levelHigh)));
}

bool TColorUtil::SameColor(TColor c1, TColor c2, int deltaPercent) {
  // A channel difference must stay below this: 10 percent gives 25, so 24 passes and 25 does not.
  const int limit = deltaPercent * 256 / 100;
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(((static_cast<int>(c1) >> shift) & 0xFF) - ((static_cast<int>(c2) >> shift) & 0xFF)) >= limit)
      return false;
  return true;
}
