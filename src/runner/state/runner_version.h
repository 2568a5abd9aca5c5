// The engine's version, as the start-up banner and the debug overlay's runner menu show it.
#pragma once

constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionBuild = 0, kVersionRevision = 0;
