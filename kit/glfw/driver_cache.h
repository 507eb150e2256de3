#pragma once

namespace kit {

// The program keeps nothing on disk but its preferences: asks the OpenGL driver (Mesa) not
// to keep its shader cache, unless the user chose otherwise. It changes the environment, so
// call it first thing in main, before any thread starts that may read it (getaddrinfo and
// localtime do).
void keepDriverCachesOffDisk();

}  // namespace kit
