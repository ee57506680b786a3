#pragma once

// A simple-mixer handle on one ALSA device, open for its lifetime. Used by the system mixer
// readers only, always under AlsaMixerLock().

#include <QString>

#include <alsa/asoundlib.h>

#include <functional>
#include <vector>

class TAlsaMixer {
public:
  explicit TAlsaMixer(const QString &ADevice);
  ~TAlsaMixer();
  TAlsaMixer(const TAlsaMixer &) = delete;
  TAlsaMixer &operator=(const TAlsaMixer &) = delete;

  bool IsOpen() const { return FHandle != nullptr; }
  /// The element by name and index, or null.
  snd_mixer_elem_t *Find(const QString &AName, int AIndex) const;
  /// Every active element in the mixer's order.
  std::vector<snd_mixer_elem_t *> Elements() const;
  /// The card's name behind the device, or the device name itself when it has none.
  static QString CardName(const QString &ADevice);
  /// "hw:N" of every sound card.
  static QStringList Cards();
  /// Under AlsaMixerLock(): opens ADevice and calls AUse with the element; false when the device
  /// or the element cannot be reached (AUse is not called then).
  static bool WithElement(const QString &ADevice, const QString &AName, int AIndex,
                          const std::function<void(snd_mixer_elem_t *)> &AUse);

private:
  snd_mixer_t *FHandle = nullptr;
};
