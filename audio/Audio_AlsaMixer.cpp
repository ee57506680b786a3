/*
 * Opens an ALSA simple mixer for one device and looks up its elements. When a step of opening
 * fails FHandle stays null, and Find and Elements then give null or an empty list. Element
 * pointers belong to the handle and end with it, so WithElement lends its element to a callback
 * instead of returning it.
 */
#include "audio/Audio_AlsaMixer.h"

#include "audio/Audio_SystemMixerReaders.h"

#include <QStringList>

TAlsaMixer::TAlsaMixer(const QString &ADevice) {
  snd_mixer_t *h = nullptr;
  if (snd_mixer_open(&h, 0) < 0)
    return;
  const QByteArray device = ADevice.toUtf8();
  // The order counts: loading builds the elements of the attached device through the registered
  // simple-element class.
  if (snd_mixer_attach(h, device.constData()) < 0 || snd_mixer_selem_register(h, nullptr, nullptr) < 0 ||
      snd_mixer_load(h) < 0) {
    // FHandle is still null, so the destructor would not close this handle.
    snd_mixer_close(h);
    return;
  }
  FHandle = h;
}

TAlsaMixer::~TAlsaMixer() {
  if (FHandle)
    snd_mixer_close(FHandle);
}

snd_mixer_elem_t *TAlsaMixer::Find(const QString &AName, int AIndex) const {
  if (!FHandle)
    return nullptr;
  snd_mixer_selem_id_t *sid = nullptr;
  snd_mixer_selem_id_alloca(&sid);
  const QByteArray name = AName.toUtf8();
  snd_mixer_selem_id_set_name(sid, name.constData());
  snd_mixer_selem_id_set_index(sid, unsigned(AIndex));
  return snd_mixer_find_selem(FHandle, sid);
}

std::vector<snd_mixer_elem_t *> TAlsaMixer::Elements() const {
  std::vector<snd_mixer_elem_t *> result;
  if (!FHandle)
    return result;
  for (snd_mixer_elem_t *e = snd_mixer_first_elem(FHandle); e; e = snd_mixer_elem_next(e))
    if (snd_mixer_selem_is_active(e))
      result.push_back(e);
  return result;
}

QString TAlsaMixer::CardName(const QString &ADevice) {
  snd_ctl_t *ctl = nullptr;
  QString name = ADevice;
  if (snd_ctl_open(&ctl, ADevice.toUtf8().constData(), 0) < 0)
    return name;
  snd_ctl_card_info_t *info = nullptr;
  snd_ctl_card_info_alloca(&info);
  if (snd_ctl_card_info(ctl, info) >= 0 && snd_ctl_card_info_get_name(info)[0] != '\0')
    name = QString::fromUtf8(snd_ctl_card_info_get_name(info));
  snd_ctl_close(ctl);
  return name;
}

QStringList TAlsaMixer::Cards() {
  QStringList cards;
  // Starting from -1 asks for the first card, and -1 comes back after the last: cards 0 and 2 give
  // "hw:0" and "hw:2".
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0)
    cards << QStringLiteral("hw:%1").arg(card);
  return cards;
}

bool TAlsaMixer::WithElement(const QString &ADevice, const QString &AName, int AIndex,
                             const std::function<void(snd_mixer_elem_t *)> &AUse) {
  // Declared before the mixer, so the mixer closes before the lock is released. AUse must not take
  // this non-recursive lock again.
  std::lock_guard busy(AlsaMixerLock());
  TAlsaMixer mixer(ADevice);
  snd_mixer_elem_t *e = mixer.Find(AName, AIndex);
  if (!e)
    return false;
  AUse(e);
  return true;
}

std::mutex &AlsaMixerLock() {
  static std::mutex lock;
  return lock;
}
