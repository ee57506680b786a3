#pragma once

// The program's shared pictures for a test's windows, as at start-up: made when nothing else in
// the test program has made them, and then ended by whoever made them.

#include "media/gui/Class_Resources.h"

namespace talvenor::test {

class TSharedPictures {
public:
  TSharedPictures() : FOwn(!TCommonResources::Instance()) {
    if (FOwn)
      TCommonResources::Create();
  }
  ~TSharedPictures() {
    if (FOwn)
      TCommonResources::Destroy();
  }
  TSharedPictures(const TSharedPictures &) = delete;
  TSharedPictures &operator=(const TSharedPictures &) = delete;

private:
  bool FOwn;
};

}  // namespace talvenor::test
