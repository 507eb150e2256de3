#pragma once

namespace kit {

// The program keeps nothing on disk but its preferences: asks the OpenGL driver (Mesa) not
// to keep its shader cache, unless the user chose otherwise. Call before the window system
// starts.
void keepDriverCachesOffDisk();

}  // namespace kit
