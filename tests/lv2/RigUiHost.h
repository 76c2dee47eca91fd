// The host side of the rig edition's LV2 UI in the UI tests: the UI's
// library loaded from the bundle and embedded in a window of ours
// (ui:parent), driven by its idle interface, given the plug-in's instance
// (instance-access, data-access) where a test says so, its port writes and
// atoms passed on to a plug-in instance run by lilv (RigLv2Host.h), and the
// plug-in's notify port fed back as port events; and a twin of the editor
// (the same editor on the editor tests' made-up model) that tells where it
// shows its speakers, buttons and controls.
#pragma once

#include <dlfcn.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <functional>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "RigEditor.h"
#include "RigEditorFake.h"
#include "RigLv2Host.h"
#include "RigPlayerKit.h"
// Xlib's macros last: they clash with the names of the headers above.
#include "UiLibrary.h"
#include "X11Capture.h"

namespace rigl2ui {

using rigl2host::RigInstance;
using rigplayertest::Feeds;
using x11capture::Picture;

// The UI of one plug-in instance, in a window of the test's; scale: the
// host's ui:scaleFactor, 0 for none.
class RigUiHost {
public:
    RigUiHost(RigInstance& plugin, bool withInstance, float scale = 0.0f)
        : library_(KIV_LV2_RIG_UI_PATH, 0, 0, RigEditor::kWidth, RigEditor::kHeight),
          plugin_(plugin)
    {
        display_ = library_.display;
        parent_ = library_.parent;
        descriptor_ = library_.descriptor;
        if (!descriptor_)
            return;
        touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                      static_cast<RigUiHost*>(h)->touches.emplace_back(port, grabbed);
                  }};
        dataAccess_.data_access = lilv_instance_get_descriptor(plugin.instance)->extension_data;
        features_ = {{LV2_UI__parent, library_.parentFeature()},
                     {LV2_URID__map, plugin.world.urids.map()},
                     {LV2_UI__touch, &touch_},
                     {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(plugin.instance)},
                     {LV2_DATA_ACCESS_URI, &dataAccess_}};
        scale_ = scale;
        options_[0] = {LV2_OPTIONS_INSTANCE, 0, plugin.id(LV2_UI__scaleFactor), sizeof(float),
                       plugin.id(LV2_ATOM__Float), &scale_};
        optionsFeature_ = {LV2_OPTIONS__options, options_};
        std::vector<const LV2_Feature*> offered;
        for (std::size_t i = 0; i < (withInstance ? features_.size() : 3); ++i)
            offered.push_back(&features_[i]);
        if (scale > 0.0f)
            offered.push_back(&optionsFeature_);
        offered.push_back(nullptr);
        handle_ = descriptor_->instantiate(descriptor_, lv2rig::kPluginUri, KIV_LV2_RIG_BUNDLE,
                                           &RigUiHost::write, this, &widget_, offered.data());
        idle_ = static_cast<const LV2UI_Idle_Interface*>(
            descriptor_->extension_data(LV2_UI__idleInterface));
        // What the plug-in tells, and the controls it holds, as a host passes them on.
        plugin.onNotify = [this](const LV2_Atom& atom) {
            descriptor_->port_event(handle_, lv2rig::kNotifyOutPort,
                                    static_cast<uint32_t>(sizeof(LV2_Atom) + atom.size),
                                    plugin_.id(LV2_ATOM__eventTransfer), &atom);
        };
    }
    ~RigUiHost()
    {
        plugin_.onNotify = nullptr;
        if (handle_)
            descriptor_->cleanup(handle_);
    }
    RigUiHost(const RigUiHost&) = delete;
    RigUiHost& operator=(const RigUiHost&) = delete;

    bool open() const { return handle_ != nullptr && idle_ != nullptr; }
    Window widget() const { return static_cast<Window>(reinterpret_cast<uintptr_t>(widget_)); }
    std::pair<int, int> widgetSize() const
    {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, widget(), &a);
        return {a.width, a.height};
    }
    Picture picture() const { return x11capture::capture(display_, parent_); }
    void idle() { idle_->idle(handle_); }
    // Idle calls, each after a block of the plug-in, until done() holds.
    bool runUntil(const Feeds& in, const std::function<bool()>& done, Feeds* out = nullptr)
    {
        Feeds sink;
        return childprocess::waitFor(
            [&] {
                plugin_.runBlock(in, 0, out ? *out : sink);
                idle();
                return done();
            },
            20.0);
    }
    void runFor(const Feeds& in, int blocks, Feeds& out)
    {
        for (int b = 0; b < blocks; ++b) {
            plugin_.runBlock(in, 0, out);
            idle();
        }
    }

    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    int atomsSent = 0;

private:
    // A control port's value goes to the plug-in's port, an atom to its
    // control port's next block; either as a host does it.
    static void write(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer)
    {
        auto* host = static_cast<RigUiHost*>(self);
        if (protocol == 0 && size == sizeof(float) && port >= lv2rig::kFirstControlPort &&
            port < lv2rig::kLatencyPort) {
            float value;
            std::memcpy(&value, buffer, sizeof value);
            host->writes.emplace_back(port, value);
            host->plugin_.controls[port - lv2rig::kFirstControlPort] = value;
        } else if (protocol == host->plugin_.id(LV2_ATOM__eventTransfer) &&
                   port == lv2rig::kControlInPort) {
            ++host->atomsSent;
            host->plugin_.send(static_cast<const LV2_Atom*>(buffer));
        } else {
            ADD_FAILURE() << "a write to port " << port << " of protocol " << protocol;
        }
    }

    UiLibrary library_;  // goes after the UI's cleanup
    RigInstance& plugin_;
    Display* display_ = nullptr;
    Window parent_ = 0;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Touch touch_{};
    LV2_Extension_Data_Feature dataAccess_{};
    float scale_ = 0.0f;
    LV2_Options_Option options_[2] = {};
    LV2_Feature optionsFeature_{};
    std::vector<LV2_Feature> features_;
};

// The same editor on a made-up model showing the decoder of a file: where
// its speakers, buttons and controls are.
class Twin {
public:
    explicit Twin(const std::string& decoder)
    {
        display = XOpenDisplay(nullptr);
        // Never mapped: only its places are asked.
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, RigEditor::kWidth,
                                     RigEditor::kHeight, 0, 0, 0);
        XSync(display, False);
        std::string text;
        model.play(std::make_shared<kivrig::DecoderDescription>(
            kivrig::readDecoderText(decoder, &text)));
        opened = editor.open(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
    }
    ~Twin()
    {
        editor.close();
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    Twin(const Twin&) = delete;
    Twin& operator=(const Twin&) = delete;

    Display* display;
    Window parent;
    FakeRigModel model;
    RigEditor editor{model};
    bool opened = false;
};

}  // namespace rigl2ui
