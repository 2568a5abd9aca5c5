// Installs the skeleton module into the sprite record's kind hooks (skeleton data from sprite records
// and ".json" files, freeing, drawing, the kit's last error) and routes the skeleton kit's memory and
// page textures through the engine.
#pragma once

void Skeleton_InstallSpriteHooks();
