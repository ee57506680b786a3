/*
 * Holds the one dialog environment, created on first use.
 */
#include "media/gui/DialogEnvironment.h"

TDialogEnvironment &DialogEnvironment() {
  static TDialogEnvironment environment;
  return environment;
}
