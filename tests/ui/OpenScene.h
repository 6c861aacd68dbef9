#pragma once
// Opens a test scene in a scripted dialog as a user would: its three images, then its three cameras.

#include "TestScene.h"
#include "UiFakes.h"
#include "ui/ControlIds.h"

namespace tessaly::ui::test {

inline void OpenScene(Session& s, const TestScene& scene) {
  s.Answer({scene.images[0], scene.images[1], scene.images[2]});
  s.Click(kOpenImages);
  s.Answer({scene.cameras[0], scene.cameras[1], scene.cameras[2]});
  s.Click(kOpenCameras);
}

}  // namespace tessaly::ui::test
