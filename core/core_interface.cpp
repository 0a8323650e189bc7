// The engine interface table: every slot holds the engine function ZN_<member>, defined by the
// module that owns it.
#include "core/core_interface.h"

#include <cstdarg>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core_config.h"
#include "core/core_frame.h"
#include "core/core_init.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_program.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "core/core_window.h"
#include "fs/fs.h"
#include "input/input.h"
#include "platform/platform.h"
#include "render/render.h"
#include "sound/sound.h"
#include "sys/win32/win32_base.h"

// ------------------------------------------------------------------ the table

namespace {

// The one engine table; ZNI_CoreSetDefaults points zn_core.engine at it.
znInterface zn_interface_table;
// Reached by the program only through the table's ShaderInterface slot.
znShaderInterface zn_shader_table;

}  // namespace

znInterface* ZNI_GetInterfaceTable() {
    return &zn_interface_table;
}

// Every call overwrites every slot it sets, so running it again after a renderer is chosen only
// changes the SetColor choice.
void ZNI_FillInterface() {
    // The extension call reaches these engine-core answers through its hooks.
    ZNI_SetPlatformHooks({ZNI_GetCommandLine, ZNI_GetProductValue, ZNI_HasFeature, ZNI_ClearKeyStates});
    znInterface* t = &zn_interface_table;
    // The assignments follow slot order: Log and LogEx are slots 0 and 1, LockMainLoop and
    // UnlockMainLoop 14 and 15, and Quit 22.
    t->Log = ZN_Log;
    t->LogEx = ZN_LogEx;
    t->Popup = ZN_Popup;
    t->Sleep = ZN_Sleep;
    t->GetTime = ZN_GetTime;
    t->GetUnixTime = ZN_GetUnixTime;
    t->GetDateTime = ZN_GetDateTime;
    t->CreateMutex = ZN_CreateMutex;
    t->DeleteMutex = ZN_DeleteMutex;
    t->LockMutex = ZN_LockMutex;
    t->UnlockMutex = ZN_UnlockMutex;
    t->CreateThread = ZN_CreateThread;
    // The Win32 GetCurrentThreadId is stored directly, with no engine wrapper.
    t->GetCurrentThreadId = GetCurrentThreadId;  // the system's own call
    t->IsMainThread = ZN_IsMainThread;
    t->LockMainLoop = ZN_LockMainLoop;
    t->UnlockMainLoop = ZN_UnlockMainLoop;
    t->GetFont = ZN_GetFont;
    t->LoadFont = ZN_LoadFont;
    t->RecreateFontAtlas = ZN_RecreateFontAtlas;
    t->ReleaseFont = ZN_ReleaseFont;
    t->SaveFont = ZN_SaveFont;
    t->SetMouseCursor = ZN_SetMouseCursor;
    t->Quit = ZN_Quit;
    t->ReinitializeWithParameters = ZN_ReinitializeWithParameters;
    t->Extension = ZN_Extension;
    t->GetPath = ZN_GetPath;
    t->GetPathEx = ZN_GetPathEx;
    t->CreateDirectory = ZN_CreateDirectory;
    t->AddSearchPath = ZN_AddSearchPath;
    t->RemoveSearchPath = ZN_RemoveSearchPath;
    t->GetSearchPath = ZN_GetSearchPath;
    t->GetSearchPathCount = ZN_GetSearchPathCount;
    t->DeleteFile = ZN_DeleteFile;
    t->OpenFile = ZN_OpenFile;
    t->CloseFile = ZN_CloseFile;
    t->ReadFile = ZN_ReadFile;
    t->WriteFile = ZN_WriteFile;
    t->IsEndOfFile = ZN_IsEndOfFile;
    t->TellFile = ZN_TellFile;
    t->SeekFile = ZN_SeekFile;
    t->ReadByte = ZN_ReadByte;
    t->FSeek = ZN_FSeek;
    // TellFile serves both the TellFile and FTell slots.
    t->FTell = ZN_TellFile;  // one function for both positions
    t->FRead = ZN_FRead;
    t->FWrite = ZN_FWrite;
    t->FindFiles = ZN_FindFiles;
    t->FreeFileList = ZN_FreeFileList;
    t->HTTPRequest = ZN_HTTPRequest;
    t->HTTPRequestRaw = ZN_HTTPRequestRaw;
    t->CreateBuffer = ZN_CreateBuffer;
    t->FreeBuffer = ZN_FreeBuffer;
    t->GetKey = ZN_GetKey;
    t->SetKey = ZN_SetKey;
    t->GetAnalog = ZN_GetAnalog;
    t->SetAnalog = ZN_SetAnalog;
    t->GetSound = ZN_GetSound;
    t->LoadSound = ZN_LoadSound;
    t->GetSoundEx = ZN_GetSoundEx;
    t->ReleaseSound = ZN_ReleaseSound;
    t->SetSoundCacheMode = ZN_SetSoundCacheMode;
    t->SetSoundVolume = ZN_SetSoundVolume;
    t->PlaySound = ZN_PlaySound;
    t->StopVoice = ZN_StopVoice;
    t->SetVoicePan = ZN_SetVoicePan;
    t->SetVoiceVolume = ZN_SetVoiceVolume;
    t->SetVoicePaused = ZN_SetVoicePaused;
    t->SetVoiceLooping = ZN_SetVoiceLooping;
    t->SetVoicePitch = ZN_SetVoicePitch;
    t->IsVoicePlaying = ZN_IsVoicePlaying;
    t->GetVoiceSound = ZN_GetVoiceSound;
    t->SlideVoiceVolume = ZN_SlideVoiceVolume;
    t->FadeOutVoice = ZN_FadeOutVoice;
    t->PlayMusic = ZN_PlayMusic;
    t->StopMusic = ZN_StopMusic;
    t->SetMusicPaused = ZN_SetMusicPaused;
    t->SetMusicLooping = ZN_SetMusicLooping;
    t->GetCurrentMusic = ZN_GetCurrentMusic;
    t->SlideMusicVolume = ZN_SlideMusicVolume;
    t->PushTransform = ZN_PushTransform;
    t->PopTransform = ZN_PopTransform;
    t->GetTransform = ZN_GetTransform;
    t->PushProjectionTransform = ZN_PushProjectionTransform;
    t->PopProjectionTransform = ZN_PopProjectionTransform;
    t->GetProjectionTransform = ZN_GetProjectionTransform;
    t->PushVertexCallback = ZN_PushVertexCallback;
    t->PopVertexCallback = ZN_PopVertexCallback;
    t->RemoveVertexCallback = ZN_RemoveVertexCallback;
    t->ApplyVertexCallbacks = ZN_ApplyVertexCallbacks;
    t->GetBitmap = ZN_GetBitmap;
    t->GetBitmapEx = ZN_GetBitmapEx;
    t->LoadBitmap = ZN_LoadBitmap;
    t->ReleaseBitmap = ZN_ReleaseBitmap;
    t->SaveBitmap = ZN_SaveBitmap;
    t->RefreshBitmap = ZN_RefreshBitmap;
    t->ResizeBitmap = ZN_ResizeBitmap;
    t->SetBitmapCacheMode = ZN_SetBitmapCacheMode;
    t->CreateBitmap = ZN_CreateBitmap;
    t->SetBitmapFrame = ZN_SetBitmapFrame;
    t->ClearScreen = ZN_ClearScreen;
    t->SetScissorRectangle = ZN_SetScissorRectangle;
    t->ResetScissorRectangle = ZN_ResetScissorRectangle;
    t->PushScissorRectangle = ZN_PushScissorRectangle;
    t->PopScissorRectangle = ZN_PopScissorRectangle;
    t->PushRenderTarget = ZN_PushRenderTarget;
    t->PopRenderTarget = ZN_PopRenderTarget;
    t->GetRenderTarget = ZN_GetRenderTarget;
    t->SetBlendMode = ZN_SetBlendMode;
    t->SetTextureFilter = ZN_SetTextureFilter;
    // Vertex colours are packed R first only for a renderer that says it does not want BGR.
    RendererImplementation* renderer = zn_core.renderer;
    // The RGBA setter is chosen only when a renderer exists and says it does not use BGR vertex
    // colours. Example: a fill before any renderer is chosen gets ZN_SetColorBGRA; a refill after
    // a renderer without BGR gets ZN_SetColorRGBA.
    t->SetColor = (renderer && !renderer->UsesBGRVertexColors()) ? ZN_SetColorRGBA : ZN_SetColorBGRA;
    t->GetColor = ZN_GetColor;
    t->SetAlpha = ZN_SetAlpha;
    t->GetAlpha = ZN_GetAlpha;
    t->SetTextAlignment = ZN_SetTextAlignment;
    t->SetTextWrapWidth = ZN_SetTextWrapWidth;
    t->SetTextTransform = ZN_SetTextTransform;
    t->DrawBitmap = ZN_DrawBitmap;
    t->DrawBitmapRotated = ZN_DrawBitmapRotated;
    t->DrawBitmapLine = ZN_DrawBitmapLine;
    t->DrawBitmapSection = ZN_DrawBitmapSection;
    t->DrawText = ZN_DrawText;
    t->FillRectangle = ZN_FillRectangle;
    t->DrawLine = ZN_DrawLine;
    t->DrawLineVertices = ZN_DrawLineVertices;
    t->DrawQuad = ZN_DrawQuad;
    t->DrawTriangles = ZN_DrawTriangles;
    t->GetTextSize = ZN_GetTextSize;
    t->GetTextWidth = ZN_GetTextWidth;
    t->GetTextHeight = ZN_GetTextHeight;
    t->SetPerspective = ZN_SetPerspective;
    t->SetDepth = ZN_SetDepth;
    t->GetDepth = ZN_GetDepth;
    t->ClearDepth = ZN_ClearDepth;
    t->SetRenderStateb = ZN_SetRenderStateb;
    t->SetRenderStatef = ZN_SetRenderStatef;
    t->SetRenderStatei = ZN_SetRenderStatei;

    // The shader entries are filled first, and the table then points at them through
    // ShaderInterface.
    znShaderInterface* s = &zn_shader_table;
    s->GetShader = ZN_GetShader;
    s->SetShader = ZN_SetShader;
    s->SetShaderTexture = ZN_SetShaderTexture;
    s->SetShaderParameter = ZN_SetShaderParameter;
    s->DrawBitmapRotatedShaded = ZN_DrawBitmapRotatedShaded;
    t->ShaderInterface = s;
}
