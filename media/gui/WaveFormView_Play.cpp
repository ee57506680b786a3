// The waveform view's preview player: the view owns one and plays its file from a position with
// the fade's envelope.

#include "media/gui/WaveFormView.h"

#include "audio/player/Audio_UniPlayer.h"
#include "foundation/Exceptions.h"

// Defined where the player's header is included, since delete needs the complete type to run its
// destructor.
void TWaveFormView::TPlayerDeleter::operator()(TUniPlayer *APlayer) const { delete APlayer; }

void TWaveFormView::CreatePlayer() { FUniPlayer.reset(new TUniPlayer()); }

bool TWaveFormView::IsValidPlayer() const { return !DisablePlayer && FUniPlayer && FUniPlayer->IsLoaded(); }

// A paused player counts as playing too, because only psStop is excluded.
bool TWaveFormView::IsPlaying() const { return PlayPositionMs >= 0 || (FUniPlayer && FUniPlayer->Status() != psStop); }

void TWaveFormView::UpdatePlayPosition() {
  if (!FUniPlayer || !FUniPlayer->IsLoaded())
    return;
  // The value -1 means no position, and the painting code then leaves out the play cursor.
  PlayPositionMs = FUniPlayer->Status() != psStop ? FUniPlayer->PositionMs() : TDurationMs(-1);
}

void TWaveFormView::PassFadeToPlayer() {
  if (IsValidPlayer())
    FUniPlayer->SetSimpleFade(FSimpleFade);
}

// Media of another file is closed first, which makes the load below necessary. CreatePlayer must
// have run before. A failure ends up in LastError and the view is still refreshed.
void TWaveFormView::Play(TDurationMs APosition) {
  if (DisablePlayer || !IsValidFile())
    return;
  try {
    if (FUniPlayer->MediaName() != FFileName)
      FUniPlayer->CloseMedia();
    if (!FUniPlayer->IsLoaded())
      FUniPlayer->LoadMedia(FFileName);
    FUniPlayer->SetSimpleFade(FSimpleFade);
    FUniPlayer->Play(APosition);
  } catch (const Exception &E) {
    LastError = E.message();
  }
  UpdateMarks();
  update();
  DelayedRepaint(true);
}

// Only a running player is moved in place. A paused or stopped one starts anew through Play.
void TWaveFormView::SeekOrPlay(TDurationMs APosition) {
  if (FUniPlayer->Status() == psPlay)
    FUniPlayer->SetPositionMs(APosition);
  else
    Play(APosition);
}

void TWaveFormView::Pause() {
  if (!IsValidPlayer())
    return;
  if (FUniPlayer->Status() == psPlay)
    FUniPlayer->Pause();
  else if (FUniPlayer->Status() == psPause)
    FUniPlayer->UnPause();
  DelayedRepaint(true);
}

void TWaveFormView::Stop() {
  if (FUniPlayer)
    FUniPlayer->Stop();
  PlayPositionMs = -1;
  update();
}

void TWaveFormView::CloseMedia() {
  if (FUniPlayer)
    FUniPlayer->CloseMedia();
  PlayPositionMs = -1;
}
