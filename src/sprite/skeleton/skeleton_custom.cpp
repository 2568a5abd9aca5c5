// Skins made by scripts and custom attachments: region attachments made from bitmap sprite frames, each
// with a one-page atlas of its own over the frame's texture page.
#include "sprite/skeleton/skeleton_instance.h"

#include "base/console/console.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/values/code_error.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"

// Builds skins by merging named skins of the skeleton data, and keeps attachments made from sprite
// frames on the instance. Attachments live in two parallel lists, customAttachments and
// customAtlases, where one index names an attachment and the atlas that belongs to it, so both
// lists must change together. CreateAttachment turns a frame into texture coordinates and hands
// them to AddCustomAttachment, which builds the page, region, atlas and attachment in that order.
// Slots hold plain pointers to attachments, so replacing or destroying one first redirects the
// slots that show it and only then frees it.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const char* const* names, int32_t count) {
    // Owned here until the skin object holds it: a refused request frees what was made.
    SkOwned<SkSkin, &SkSkin_Dispose> skin(SkSkin_Create(name));
    skin->ownsAttachments = false; // it only ever shares the attachments of the data's skins
    for (int32_t i = 0; i < count; ++i) {
        const SkSkin* part = SkSkeletonData_FindSkin(data, names[i]);
        if (part == nullptr)
            DebugConsole().Output("Skin %s not found in skeleton\n", names[i]);
        else
            SkSkin_AddSkin(skin.get(), part);
    }
    auto* object = new CSkeletonSkin(skin.get());
    skin.release();
    object->data = data;
    return object;
}

// Compares names exactly and returns an index good for both lists, or -1 for a null name or no
// match. AddCustomAttachment refuses or replaces a name already taken, so the first match is the
// only one.
int32_t CSkeletonInstance::FindCustomAttachment(const char* name) const {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < customAttachments.size(); ++i)
        if (customAttachments[i]->name == name) return static_cast<int32_t>(i);
    return -1;
}

// Matches by pointer, not by name, so an attachment of the data with the same name stays in its
// slot. Without a skeleton there are no slots to change.
void CSkeletonInstance::ReplaceAttachmentEverywhere(const SkAttachment* old, SkAttachment* replacement) {
    if (skeleton == nullptr) return;
    for (SkSlot* slot : skeleton->slots)
        if (slot->attachment == old) slot->attachment = replacement;
}

void CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y,
                                         float xscale, float yscale, float rotation, uint32_t colour, float alpha,
                                         bool replace) {
    const char* spriteName = sprite->name != nullptr ? sprite->name : "";
    if (sprite->frames == nullptr || sprite->frameListCount <= 0) {
        ReleaseConsole().Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    // The remainder keeps the sign of the frame, so a negative one is moved up by the count: with
    // 4 frames, frame 9 gives 1 and frame -1 gives -1, then 3.
    int32_t index = frame % sprite->frameListCount;
    if (index < 0) index += sprite->frameListCount;
    const TexturePageEntry* entry = sprite->frames[index];
    if (entry == nullptr) {
        ReleaseConsole().Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    const CTexture* texture = GR_Texture_Get(entry->texture, true, false, false, true);
    // Without a texture the texel sizes are zero, so the four texture coordinates come out as zero
    // and the attachment is still made.
    const float texelWidth = texture != nullptr ? texture->texelWidth : 0;
    const float texelHeight = texture != nullptr ? texture->texelHeight : 0;
    if (entry->width != entry->boundingWidth || entry->height != entry->boundingHeight)
        DebugConsole().Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
    // Red is the lowest byte, then green, then blue: 0x0000FF gives red 1 and the others 0. The
    // top byte is ignored, since alpha comes as its own argument.
    const SkColor kitColour{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                            static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
    // Page pixels become texture coordinates: with x 64, width 32 and a texel width of 1/256, left
    // is 0.25 and right 0.375. The frame's offsets are subtracted from the position given.
    AddCustomAttachment(name, spriteName, entry->texture, entry->width, entry->height, entry->x * texelWidth,
                        entry->y * texelHeight, (entry->x + entry->width) * texelWidth,
                        (entry->y + entry->height) * texelHeight, x - entry->xOffset, y - entry->yOffset, xscale,
                        yscale, rotation, kitColour, replace);
}

void CSkeletonInstance::AddCustomAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width,
                                            int32_t height, float left, float top, float right, float bottom, float x,
                                            float y, float xscale, float yscale, float rotation, const SkColor& colour,
                                            bool replace) {
    // The name is checked before anything is built, so a duplicate without replace leaves both
    // lists and the slots as they were.
    const int32_t existing = FindCustomAttachment(name);
    if (existing >= 0 && !replace) {
        Code_RaiseError("Custom attachment with name '%s' already exists", name);
        return;
    }
    // Each piece is owned from the moment it is made, so that a refused request lets go of all that was
    // made; the record takes them only once all are made and it has room for them.
    SkOwned<SkeletonPageTexture> pageTexture(SkNew<SkeletonPageTexture>());
    pageTexture->textureId = textureId;
    pageTexture->custom = 1;
    SkOwned<SkAtlasPage> page(SkNew<SkAtlasPage>());
    page->name = pageName != nullptr ? pageName : "";
    if (const CTexture* texture = GR_Texture_GetInfo(textureId)) page->width = texture->width, page->height = texture->height;
    SkOwned<SkAtlasRegion> region(SkNew<SkAtlasRegion>());
    region->name = name;
    region->u = left, region->v = top, region->u2 = right, region->v2 = bottom;
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    // The page and region keep their owners until the atlas exists. From then on the atlas frees
    // them, so the owners must let go or both would be freed twice.
    SkOwned<SkAtlas, &SkeletonSprite_DisposeAtlas> atlas(SkAtlas_CreateSingle(page.get(), region.get()));
    region.release();
    // The atlas's disposal frees the page's texture object with the page.
    page.release()->rendererObject = pageTexture.release();
    // The region was given this same name above, which is how the loader finds it in the
    // one-region atlas.
    SkOwned<SkRegionAttachment> attachment(SkAtlasLoader_NewRegionAttachment(atlas.get(), name, name, nullptr));
    attachment->x = x, attachment->y = y;
    attachment->scaleX = xscale, attachment->scaleY = yscale;
    attachment->rotation = rotation;
    attachment->width = static_cast<float>(width), attachment->height = static_cast<float>(height);
    attachment->color = colour;
    // The corner offsets are worked out from the position, scale, rotation and size, so this has
    // to follow the assignments above; a later change to those fields needs another call.
    SkRegion_UpdateOffset(attachment.get());
    if (existing >= 0) {
        // Nothing here asks for memory: the slots, the attachment and its atlas change together.
        const size_t at = static_cast<size_t>(existing);
        // The slots move to the new attachment while the old one still exists. The new pair then
        // takes the same index, so the other entries keep theirs.
        ReplaceAttachmentEverywhere(customAttachments[at], attachment.get());
        SkeletonSprite_DisposeAtlas(customAtlases[at]);
        SkAttachment_Dispose(customAttachments[at]);
        customAttachments[at] = attachment.release();
        customAtlases[at] = atlas.release();
        return;
    }
    // Room in both lists first, so that they grow together.
    customAttachments.reserve(customAttachments.size() + 1);
    customAtlases.reserve(customAtlases.size() + 1);
    // With the room reserved, neither push can fail after its owner has let go of the pointer.
    customAttachments.push_back(attachment.release());
    customAtlases.push_back(atlas.release());
}

bool CSkeletonInstance::DestroyAttachment(const char* name) {
    const int32_t index = FindCustomAttachment(name);
    if (index < 0) return false;
    const size_t at = static_cast<size_t>(index);
    // Slots showing the attachment are left empty, not returned to what they showed before.
    ReplaceAttachmentEverywhere(customAttachments[at], nullptr);
    SkeletonSprite_DisposeAtlas(customAtlases[at]);
    SkAttachment_Dispose(customAttachments[at]);
    // Both lists lose the same index, and later entries move down by one, so an index found
    // earlier must not be kept across this call.
    customAttachments.erase(customAttachments.begin() + index);
    customAtlases.erase(customAtlases.begin() + index);
    return true;
}
