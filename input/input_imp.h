// Input implementations: devices beyond keyboard and mouse, registered at engine start and
// driven once a frame on the main thread. Each writes the key-state and analog tables and
// sends its key events straight to the program.
#pragma once

struct znCoreState;

class InputImp {
   public:
    virtual ~InputImp() = default;
    virtual bool IsAvailable() = 0;
    virtual const char* GetName() = 0;
    virtual bool Initialize(znCoreState* state) = 0;
    virtual void Shutdown() = 0;
    virtual void SetActive(bool active) = 0;
    virtual void Update() = 0;
    virtual void EndFrame() = 0;
    virtual const char* CallExtension(const char* name, const char* argument) = 0;  // null: none
};

// The XInput gamepad implementation: the one object, for up to four pads.
InputImp* ZNI_GetInputImpXInput();
