// The embedded assets are read in full once at start (the resources folder's restore and
// its checksums) and seldom afterwards; their pages need not stay resident in between.
#pragma once

namespace telvik::app {

// Lets the system take back the resident pages of the embedded assets' bytes. Reading an
// asset afterwards works as before (the pages come back from the program file).
void releaseEmbeddedAssetPages();

}  // namespace telvik::app
