/*
 * Writes name, description and role overrides for a window through the MSAA annotation service.
 * The setters and the clearing function fetch one shared pointer from Services and do nothing when
 * it is null. The change event needs no service, so it is raised either way.
 */
#include "components/win32/Accessibility.h"

// After windows.h. The interface and property ids come from libuuid.
#include <oleacc.h>

namespace {

// The annotation service's class; mingw-w64 declares it without defining it.
constexpr CLSID kAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};

// Created on first use on the user-interface thread, kept for the run.
IAccPropServices* Services() {
    // The lambda runs once and its result is kept, a null one too: after a failed creation there
    // is no second try. COM must therefore be initialised on this thread before the first call.
    static IAccPropServices* services = [] {
        IAccPropServices* created = nullptr;
        if (FAILED(CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(&created)))) {
            return static_cast<IAccPropServices*>(nullptr);
        }
        return created;
    }();
    return services;
}

}  // namespace

void SetAccessibleText(HWND window, AccessibleText which, const std::wstring& text) {
    if (IAccPropServices* services = Services()) {
        const MSAAPROPID property =
            which == AccessibleText::Name ? PROPID_ACC_NAME : PROPID_ACC_DESCRIPTION;
        services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                                 text.c_str());
    }
}

void SetAccessibleRoleGraphic(HWND window) {
    if (IAccPropServices* services = Services()) {
        VARIANT role;
        role.vt = VT_I4;
        role.lVal = ROLE_SYSTEM_GRAPHIC;
        services->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                              PROPID_ACC_ROLE, role);
    }
}

void NotifyDescriptionChanged(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void ClearAccessibleAnnotations(HWND window) {
    if (IAccPropServices* services = Services()) {
        const MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, PROPID_ACC_ROLE};
        // The count must match the array above, which lists every property the setters here can
        // write.
        services->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties,
                                 3);
    }
}
