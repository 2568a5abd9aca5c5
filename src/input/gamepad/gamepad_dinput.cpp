/*
 * Reads game controllers through the platform's pad backend and feeds them into a fixed pool of
 * CGamepad objects. Enumerate lists the devices, DInputPad::Open numbers their objects, and the
 * opened ones sit in the g_devices list that start-up, device changes, polling and release share.
 * The pool has to exist before pads are handed out, and a device change is acted on only after
 * start-up has listed the devices successfully. At each poll the raw state goes through
 * ReadDevice, which fills the pad directly or, when the pad has a mapping, by way of
 * Gamepad_ReadMapped.
 */
#include "input/gamepad/gamepad_dinput.h"

#include "base/console/console.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kPoolButtons = 128, kPoolAxes = 40;
constexpr int32_t kMappedButtons = 17, kMappedAxes = 4;

// The three product GUIDs of the "PIDVID" form that XInput serves: vendor and product.
constexpr uint16_t kExcluded[3][2] = {{0x045E, 0x028E}, {0x045E, 0x02A1}, {0x28DE, 0x11FF}};

// Owns the pads. The order decides which slot shows which pad, so it stays fixed while devices
// come and go.
std::vector<CGamepad*> g_poolInOrder;
std::vector<CGamepad*> g_freePool; // the top is the back
DInputPad* g_devices = nullptr;
bool g_directInput = false;

bool IsPidVid(const uint8_t guid[16]) {
    return std::memcmp(guid + 10, "PIDVID", 6) == 0;
}

// Low byte first: the bytes 5E 04 give 0x045E.
uint16_t Word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool IsExcluded(const PadDeviceInfo& info) {
    if (!IsPidVid(info.productGuid)) return false;
    for (int32_t i = 4; i < 10; ++i)
        if (info.productGuid[i] != 0) return false;
    for (const auto& pair : kExcluded)
        if (Word(info.productGuid) == pair[0] && Word(info.productGuid + 2) == pair[1]) return true;
    return false;
}

// XInput devices carry IG_ in their raw HID name; listing them here too would show one controller
// twice.
bool IsXInputDevice(const PadDeviceInfo& info) {
    return info.hid && info.rawName.find("IG_") != std::string::npos;
}

// Enumerates the attached controllers into a new list, newest first; false when they cannot be listed.
bool Enumerate(DInputPad** list) {
    *list = nullptr;
    PadBackend* backend = PlatformPads_Get();
    std::vector<PadDeviceInfo> devices;
    if (backend == nullptr || !backend->EnumDevices(&devices)) return false;
    for (const PadDeviceInfo& info : devices) {
        // The filter needs the GUID as the backend reports it: DInputPad_DatabaseGuid below wipes
        // the PIDVID tag that IsExcluded looks for.
        if (IsExcluded(info) || IsXInputDevice(info)) continue;
        PadDevice device = backend->CreateDevice(info.instanceGuid);
        if (device == nullptr) continue;
        auto* record = new DInputPad();
        record->next = *list;
        *list = record;
        record->device = device;
        std::memcpy(record->instanceGuid, info.instanceGuid, 16);
        std::memcpy(record->productGuid, info.productGuid, 16);
        DInputPad_DatabaseGuid(record->productGuid);
        record->productName = info.productName;
        record->instanceName = info.instanceName;
    }
    return true;
}

// The pad is not touched, since it belongs to the pool; a caller that wants it reused has to push
// it onto g_freePool.
void Free(DInputPad* record) {
    if (PadBackend* backend = PlatformPads_Get()) backend->Release(record->device);
    delete record;
}

CGamepad* PopPool() {
    if (g_freePool.empty()) return nullptr;
    CGamepad* pad = g_freePool.back();
    g_freePool.pop_back();
    return pad;
}

// With the pool empty the record keeps a null pad: the device stays listed and polled, but its
// state is not passed on.
void GivePad(DInputPad& record) {
    record.pad = PopPool();
    if (record.pad == nullptr) return;
    record.pad->SetGUID(record.productGuid);
    record.pad->SetDescription(record.pad->mapping != nullptr ? record.pad->mapping->name.c_str()
                                                              : record.productName.c_str());
}

uint32_t StateWord(const DInputPad& record, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, record.state + offset, 4);
    return word;
}

// The read of one step works on stack arrays: nothing is allocated unless the pad's counts change.
void ReadDevice(DInputPad& record) {
    float buttons[DINPUT_MAX_OBJECTS] = {};
    float axes[DINPUT_MAX_OBJECTS] = {};
    int32_t hats[DINPUT_MAX_OBJECTS] = {};
    for (int32_t i = 0; i < record.objectCount; ++i) {
        const DInputObject& object = record.objects[i];
        // Axis words are signed thousandths. Going through int32_t keeps -500 as -0.5, where a
        // direct conversion from uint32_t would give a huge positive number. Offset 28 is the
        // second slider, the last axis word.
        if (object.kind == DINPUT_OBJECT_BUTTON && object.number < record.buttonCount)
            buttons[object.number] = record.state[object.offset] != 0 ? 1.0f : 0.0f;
        else if (object.kind == DINPUT_OBJECT_AXIS && object.number < record.axisCount && object.offset <= 28)
            axes[object.number] = static_cast<float>(static_cast<int32_t>(StateWord(record, object.offset))) / 1000.0f;
        else if (object.kind == DINPUT_OBJECT_HAT && object.number < record.hatCount)
            hats[object.number] = DInputPad_HatMask(StateWord(record, object.offset));
    }
    CGamepad* pad = record.pad;
    if (pad->mapping != nullptr) {
        Gamepad_ReadMapped(record, axes, buttons, hats);
    } else {
        pad->ResizeWithHats(record.buttonCount, record.axisCount, record.hatCount);
        pad->UpdateWithHats(buttons, axes, hats);
    }
    Gamepad_PostEvent(pad, true);
}

} // namespace

// Gives each usable object a fixed offset in the state block and a number within its kind. Objects
// over the caps or of an unplaced kind are dropped without failing the call.
bool DInputPad::Open() {
    PadBackend* backend = PlatformPads_Get();
    std::vector<PadObjectInfo> infos;
    if (backend == nullptr || !backend->OpenDevice(device, &infos)) return false;
    objectCount = sliderCount = buttonCount = axisCount = hatCount = 0;
    for (size_t i = 0; i < infos.size() && objectCount < DINPUT_MAX_OBJECTS; ++i) {
        const PadObjectInfo& info = infos[i];
        DInputObject& object = objects[objectCount];
        if (info.kind == PadObjectKind::Button) {
            if (buttonCount >= PAD_STATE_BUTTON_COUNT) continue;
            object = {static_cast<uint32_t>(PAD_STATE_BUTTONS + buttonCount), DINPUT_OBJECT_BUTTON, 0};
            ++buttonCount;
        } else if (info.kind == PadObjectKind::Pov) {
            if (hatCount >= 4) continue;
            object = {static_cast<uint32_t>(PAD_STATE_POV + 4 * hatCount), DINPUT_OBJECT_HAT, 0};
            ++hatCount;
        } else if (info.kind == PadObjectKind::Axis) {
            static constexpr uint32_t kOffsets[6] = {0, 4, 8, 12, 16, 20};
            uint32_t offset;
            if (info.axis == PadAxisType::Slider) {
                if (sliderCount >= 2) continue;
                // Sliders take offsets 24 and 28. The count rises before the range is set, so a
                // slider whose range is refused still uses up its offset.
                offset = static_cast<uint32_t>(24 + 4 * sliderCount++);
            } else if (info.axis != PadAxisType::Other) {
                offset = kOffsets[static_cast<int32_t>(info.axis)];
            } else {
                continue;
            }
            // The backend wants the index in its own list, which differs from objectCount once
            // something was skipped. An axis without the range is left out because ReadDevice
            // divides by a fixed 1000.
            if (!backend->SetAxisRange(device, static_cast<int32_t>(i))) continue;
            object = {offset, DINPUT_OBJECT_AXIS, 0};
            ++axisCount;
        } else {
            continue;
        }
        ++objectCount;
    }
    // Numbers follow the state layout, not the order of report: Z (offset 8) reported before X
    // (offset 0) still gives X number 0 and Z number 1. Mapping lines count axes this way. Being
    // stable, the sort keeps two axes of one type in reported order.
    std::stable_sort(objects, objects + objectCount,
                     [](const DInputObject& a, const DInputObject& b) { return a.offset < b.offset; });
    uint8_t counters[3] = {0, 0, 0};
    for (int32_t i = 0; i < objectCount; ++i)
        objects[i].number = counters[objects[i].kind]++;
    return true;
}

void Gamepad_CreateSlots() {
    Gamepad_FreeDirectInputPool();
    for (int32_t i = 0; i < DINPUT_POOL_SIZE; ++i)
        g_poolInOrder.push_back(new CGamepad(kPoolButtons, kPoolAxes));
    // The first record made is on top.
    g_freePool.assign(g_poolInOrder.rbegin(), g_poolInOrder.rend());
}

// Both vectors hold the same pointers, so only g_poolInOrder is deleted through.
void Gamepad_FreeDirectInputPool() {
    for (CGamepad* pad : g_poolInOrder)
        delete pad;
    g_poolInOrder.clear();
    g_freePool.clear();
}

int32_t Gamepad_InitDirectInput() {
    if (Gamepad_NoDirectInput()) {
        Gamepad_CreateXInputSlots(0);
        return -1;
    }
    DInputPad* list = nullptr;
    g_directInput = PlatformPads_Get() != nullptr && Enumerate(&list);
    // A failed listing returns -1, while a successful one without devices returns 0; the slot
    // table is made either way.
    if (!g_directInput) {
        Gamepad_CreateXInputSlots(DINPUT_POOL_SIZE);
        return -1;
    }
    int32_t opened = 0;
    // link addresses the pointer that leads to the current record, so a device that does not open
    // is unlinked the same way at the head as further down.
    DInputPad** link = &list;
    while (*link != nullptr) {
        DInputPad* record = *link;
        if (record->Open()) {
            ++opened;
            link = &record->next;
        } else {
            *link = record->next;
            Free(record);
        }
    }
    // The list must be in place before pads are handed out, because Gamepad_AssignDirectInputSlots
    // walks it.
    g_devices = list;
    Gamepad_CreateXInputSlots(DINPUT_POOL_SIZE);
    return opened;
}

// A fresh pool pops in pool order, so device and slot line up: with first 4, the third device gets
// g_poolInOrder[2], shown in slot 6. Slots without a device get their pool pad too, ready for a
// later arrival.
void Gamepad_AssignDirectInputSlots(int32_t first, int32_t n) {
    int32_t given = 0;
    for (DInputPad* record = g_devices; record != nullptr && given < n; record = record->next, ++given)
        GivePad(*record);
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(g_poolInOrder.size()); ++i)
        Gamepad_SetSlot(first + i, g_poolInOrder[static_cast<size_t>(i)]);
}

void Gamepad_EnumerateDevices() {
    if (!g_directInput) return;
    DInputPad* fresh = nullptr;
    // When the listing fails, the present devices stay as they are.
    if (!Enumerate(&fresh)) return;
    DInputPad* old = g_devices;
    g_devices = nullptr;
    DInputPad** tail = &g_devices;
    while (fresh != nullptr) {
        DInputPad* record = fresh;
        fresh = fresh->next;
        record->next = nullptr;
        DInputPad** match = &old;
        while (*match != nullptr && std::memcmp((*match)->instanceGuid, record->instanceGuid, 16) != 0)
            match = &(*match)->next;
        if (*match != nullptr) {
            // The old record is kept because it holds the opened device, its object numbers and
            // its pad; the fresh one is a duplicate. What remains in old after the loop has been
            // unplugged.
            DInputPad* kept = *match;
            *match = kept->next;
            kept->next = nullptr;
            *tail = kept;
            tail = &kept->next;
            Free(record);
        } else if (record->Open()) {
            *tail = record;
            tail = &record->next;
            GivePad(*record);
        } else {
            Free(record);
        }
    }
    while (old != nullptr) {
        DInputPad* gone = old;
        old = old->next;
        // The slot goes on showing this pad, now disconnected. Pushed last, it is the first to be
        // given out again.
        if (gone->pad != nullptr) {
            Gamepad_PostEvent(gone->pad, false);
            gone->pad->description.clear();
            g_freePool.push_back(gone->pad);
        }
        Free(gone);
    }
}

void Gamepad_PollDirectInput() {
    PadBackend* backend = PlatformPads_Get();
    if (backend == nullptr) return;
    for (DInputPad* record = g_devices; record != nullptr; record = record->next) {
        uint32_t result = backend->Poll(record->device);
        if (result != PAD_OK) {
            do
                result = backend->Acquire(record->device);
            while (result == PAD_INPUT_LOST);
        }
        // A device held by another program is not treated as lost: the pad keeps its last values
        // and no event is posted.
        if (result == PAD_OTHER_APP_HAS_PRIORITY) continue;
        if (result == PAD_OK) result = backend->GetDeviceState(record->device, record->state);
        if (result != PAD_OK) {
            // Clearing the state drops presses from before the loss. The record stays listed, so
            // the next poll tries to acquire the device again.
            std::memset(record->state, 0, sizeof record->state);
            if (record->pad != nullptr) Gamepad_PostEvent(record->pad, false);
            DebugConsole().Output("Lost device -> %s - %08x\n", record->instanceName.c_str(), result);
            continue;
        }
        if (record->pad != nullptr) ReadDevice(*record);
    }
}

void Gamepad_ReleaseDirectInput() {
    while (g_devices != nullptr) {
        DInputPad* next = g_devices->next;
        Free(g_devices);
        g_devices = next;
    }
    g_directInput = false;
}

DInputPad* Gamepad_DirectInputPads() {
    return g_devices;
}

// The angle is in hundredths of a degree, clockwise from up. Adding half a sector centres each
// sector on its direction: 4500 gives 6750 / 4500 = 1, mask 3 (up and right), and 35000 wraps to
// 1250 / 4500 = 0, mask 1 (up).
int32_t DInputPad_HatMask(uint32_t pov) {
    if ((pov & 0xFFFFu) == 0xFFFFu) return 0;
    static constexpr int32_t kMasks[8] = {1, 3, 2, 6, 4, 12, 8, 9};
    return kMasks[((pov + 2250u) % 36000u) / 4500u];
}

void DInputPad_DatabaseGuid(uint8_t guid[16]) {
    if (!IsPidVid(guid)) return;
    // Saved first, because the next copy overwrites bytes 0 to 3. The ids 4C 05 C4 05 end up as 03
    // 00 00 00 4C 05 00 00 C4 05 and six zero bytes, bytes 6 and 7 being left as they came.
    const uint8_t vendor[2] = {guid[0], guid[1]}, product[2] = {guid[2], guid[3]};
    const uint32_t three = 3;
    std::memcpy(guid, &three, 4);
    guid[4] = vendor[0];
    guid[5] = vendor[1];
    guid[8] = product[0];
    guid[9] = product[1];
    std::memset(guid + 10, 0, 6);
}

void Gamepad_ReadMapped(DInputPad& record, const float* axes, const float* buttons, const int32_t* hats) {
    CGamepad* pad = record.pad;
    const GamepadMapping& mapping = *pad->mapping;
    auto read = [&](int32_t element) {
        return getMappedPadValueForMappingInput(mapping, element, axes, record.axisCount, buttons, record.buttonCount,
                                                hats, record.hatCount);
    };
    float outButtons[kMappedButtons + DINPUT_MAX_OBJECTS];
    float outAxes[kMappedAxes + DINPUT_MAX_OBJECTS];
    int32_t buttonCount = 0, axisCount = 0;
    for (int32_t element = GP_A; element <= GP_DPRIGHT; ++element)
        outButtons[buttonCount++] = read(element);
    outButtons[buttonCount++] = read(GP_BACK);
    for (const int32_t element : {GP_LEFTX, GP_LEFTY, GP_RIGHTX, GP_RIGHTY})
        outAxes[axisCount++] = read(element);
    uint8_t usedButtons[DINPUT_MAX_OBJECTS], usedAxes[DINPUT_MAX_OBJECTS];
    Gamepad_MarkUsedButtons(mapping, usedButtons, record.buttonCount);
    Gamepad_MarkUsedAxes(mapping, usedAxes, record.axisCount);
    // With the built-in PS4 mapping and 14 raw buttons, b6, b7 and b13 are unused and become
    // buttons 17, 18 and 19.
    for (int32_t b = 0; b < record.buttonCount; ++b)
        if (!usedButtons[b]) outButtons[buttonCount++] = buttons[b];
    for (int32_t a = 0; a < record.axisCount; ++a)
        if (!usedAxes[a]) outAxes[axisCount++] = axes[a];
    pad->Resize(buttonCount, axisCount);
    pad->Update(outButtons, outAxes);
}
