#include "uno_slide_app.h"

#include <unistd.h>

#include <chrono>
#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/GraphicExportFilter.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <com/sun/star/presentation/XSlideShowListener.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <condition_variable>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <osl/file.hxx>
#include <rtl/ref.hxx>
#include <sstream>
#include <thread>

#include "common/debug_log.h"
#include "platform/process.h"

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

using Clock = std::chrono::steady_clock;

std::string ToUtf8(const rtl::OUString& text) {
  return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}
rtl::OUString FromUtf8(const std::string& text) {
  return rtl::OStringToOUString(rtl::OString(text.c_str()), RTL_TEXTENCODING_UTF8);
}

std::string ReadProcFile(int pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The NUL-separated entries of a /proc file.
std::vector<std::string> Entries(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Seconds since the process started; -1 when unknown.
double ProcessAgeSeconds(int pid) {
  std::string stat = ReadProcFile(pid, "stat");
  size_t name_end = stat.rfind(')');
  std::ifstream uptime_file("/proc/uptime");
  double uptime = 0;
  if (name_end == std::string::npos || !(uptime_file >> uptime)) return -1;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  // Field 22 of the whole line (starttime) is the 20th after the name.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  if (!fields) return -1;
  return uptime - std::strtod(field.c_str(), nullptr) / sysconf(_SC_CLK_TCK);
}

// The user's office on this display: the profile argument it was started with
// ("" for the default profile). False when none runs here. An office younger
// than a few seconds is still starting and may open the pipe itself (or be
// one that a test or the user is starting right now): it does not count yet.
bool FindOfficeOnThisDisplay(std::string* profile_argument) {
  constexpr double kSettledSeconds = 5;
  const char* display = getenv("DISPLAY");
  std::string want = std::string("DISPLAY=") + (display ? display : "");
  for (int pid : platform::FindProcessesByName("soffice.bin")) {
    if (ProcessAgeSeconds(pid) < kSettledSeconds) continue;
    bool same_display = false;
    for (const std::string& entry : Entries(ReadProcFile(pid, "environ")))
      if (entry == want) same_display = true;
    if (!same_display) continue;
    profile_argument->clear();
    for (const std::string& argument : Entries(ReadProcFile(pid, "cmdline")))
      if (argument.rfind("-env:UserInstallation=", 0) == 0) *profile_argument = argument;
    return true;
  }
  return false;
}

std::string Message(const css::uno::Exception& error) { return ToUtf8(error.Message); }

// Runs work on the office's main thread: the office calls notify from its
// main loop, and the calls work makes travel back to that thread.
class MainThreadCall : public cppu::WeakImplHelper1<css::awt::XCallback> {
 public:
  explicit MainThreadCall(std::function<void()> work) : work_(std::move(work)) {}

  void SAL_CALL notify(const css::uno::Any&) override {
    std::string error;
    try {
      work_();
    } catch (const css::uno::Exception& e) {
      error = Message(e);
      if (error.empty()) error = "office call failed";
    }
    std::lock_guard hold(lock_);
    done_ = true;
    error_ = error;
    finished_.notify_all();
  }

  // False on time-out; error gets the office's complaint.
  bool Wait(int timeout_ms, std::string* error) {
    std::unique_lock hold(lock_);
    if (!finished_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return done_; }))
      return false;
    *error = error_;
    return true;
  }

 private:
  std::function<void()> work_;
  std::mutex lock_;
  std::condition_variable finished_;
  bool done_ = false;
  std::string error_;
};

class ShowListener : public cppu::WeakImplHelper1<css::presentation::XSlideShowListener> {
 public:
  explicit ShowListener(std::function<void()> on_change) : on_change_(std::move(on_change)) {}

  // Waits for a call in progress; no call follows.
  void Silence() {
    std::lock_guard hold(lock_);
    on_change_ = nullptr;
  }

  void SAL_CALL slideTransitionStarted() override {
    std::lock_guard hold(lock_);
    if (on_change_) on_change_();
  }
  void SAL_CALL paused() override {}
  void SAL_CALL resumed() override {}
  void SAL_CALL slideTransitionEnded() override {}
  void SAL_CALL slideAnimationsEnded() override {}
  void SAL_CALL slideEnded(sal_Bool) override {}
  void SAL_CALL hyperLinkClicked(const rtl::OUString&) override {}
  void SAL_CALL beginEvent(const Reference<css::animations::XAnimationNode>&) override {}
  void SAL_CALL endEvent(const Reference<css::animations::XAnimationNode>&) override {}
  void SAL_CALL repeat(const Reference<css::animations::XAnimationNode>&, sal_Int32) override {}
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  std::mutex lock_;
  std::function<void()> on_change_;
};

}  // namespace

// One connection to the office and the watchdog that bounds its calls.
struct UnoOfficeLink {
  std::mutex lock;  // serialises calls on the connection
  Reference<css::uno::XComponentContext> local;
  Reference<css::uno::XComponentContext> remote;
  Reference<css::connection::XConnection> connection;
  Reference<css::lang::XComponent> bridge;
  Reference<css::frame::XDesktop2> desktop;
  Clock::time_point last_listen_request{};

  // Watchdog: the deadline of the call in progress.
  std::mutex watch_lock;
  std::condition_variable watch_wake;
  Clock::time_point deadline = Clock::time_point::max();
  bool ending = false;
  std::thread watchdog;

  // The show listener and the controller it listens to.
  rtl::Reference<ShowListener> listener;
  Reference<css::presentation::XSlideShowController> watched;

  // The presentation found last, while the office's current document stays
  // the same: a question about the show then costs three round trips to the
  // office instead of five (each one waits for the office between drawing
  // the show's slides). The show's controller is asked for each time: the
  // office may replace it while a show comes up, and a kept one would then
  // never move nor call its listeners.
  Reference<css::lang::XComponent> seen_component;
  Reference<css::frame::XModel> seen_model;
  Reference<css::presentation::XPresentation2> seen_show;

  UnoOfficeLink() { watchdog = std::thread(&UnoOfficeLink::Watch, this); }
  ~UnoOfficeLink() {
    {
      std::lock_guard hold(watch_lock);
      ending = true;
    }
    watch_wake.notify_all();
    watchdog.join();
    std::lock_guard hold(lock);
    Disconnect();
  }

  void Watch() {
    std::unique_lock hold(watch_lock);
    while (!ending) {
      if (deadline == Clock::time_point::max()) {
        watch_wake.wait(hold);
      } else if (watch_wake.wait_until(hold, deadline) == std::cv_status::timeout &&
                 Clock::now() >= deadline) {
        deadline = Clock::time_point::max();
        VPLog("SlideBridge: the office did not answer in time; closing the connection");
        try {
          if (connection.is()) connection->close();
        } catch (...) {
        }
      }
    }
  }

  // Arms the watchdog for one call.
  class Bounded {
   public:
    Bounded(UnoOfficeLink& link, int timeout_ms) : link_(link) {
      std::lock_guard hold(link_.watch_lock);
      link_.deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
      link_.watch_wake.notify_all();
    }
    ~Bounded() {
      std::lock_guard hold(link_.watch_lock);
      link_.deadline = Clock::time_point::max();
    }

   private:
    UnoOfficeLink& link_;
  };

  void Disconnect() {
    if (listener.is()) listener->Silence();
    listener.clear();
    watched.clear();
    seen_component.clear();
    seen_model.clear();
    seen_show.clear();
    desktop.clear();
    remote.clear();
    try {
      if (bridge.is()) bridge->dispose();
    } catch (...) {
    }
    bridge.clear();
    std::lock_guard hold(watch_lock);
    connection.clear();
  }

  bool TryConnect() {
    bool reached = false;  // the pipe answered
    try {
      auto connector = css::connection::Connector::create(local);
      Reference<css::connection::XConnection> opened =
          connector->connect(FromUtf8("pipe,name=" + UnoSlideApp::PipeName()));
      reached = true;
      {
        std::lock_guard hold(watch_lock);
        connection = opened;
      }
      Bounded bounded(*this, UnoSlideApp::kCallTimeoutMs);
      Reference<css::bridge::XBridge> made =
          css::bridge::BridgeFactory::create(local)->createBridge(rtl::OUString(), "urp", opened,
                                                                  nullptr);
      bridge.set(made, UNO_QUERY);
      remote.set(made->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
      desktop = css::frame::Desktop::create(remote);
      VPLog("SlideBridge: connected to the office");
      return true;
    } catch (const css::uno::Exception& e) {
      // Nobody at the pipe is the usual "no office"; an office that answers
      // and then fails is worth a line.
      if (reached) VPLog("SlideBridge: the office's pipe answered, then: %s", Message(e).c_str());
      Disconnect();
      return false;
    }
  }

  // Connected afterwards, or false when no office is reachable. An office on
  // this display that does not listen yet is asked to, at most every 10 s.
  bool Connect() {
    if (remote.is() && connection.is()) return true;
    Disconnect();
    if (!UnoSlideApp::StartUnoRuntime()) return false;
    if (!local.is()) local = cppu::defaultBootstrap_InitialComponentContext();
    if (TryConnect()) return true;
    std::string profile;
    if (!FindOfficeOnThisDisplay(&profile)) return false;
    // An office that is ending (killed, closing) still shows for a moment;
    // asking it to listen would start a new office instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!FindOfficeOnThisDisplay(&profile)) return false;
    if (Clock::now() - last_listen_request < std::chrono::seconds(10)) return false;
    last_listen_request = Clock::now();
    std::vector<std::string> args = {"--accept=pipe,name=" + UnoSlideApp::PipeName() + ";urp;"};
    if (!profile.empty()) args.push_back(profile);
    int pid = platform::StartProcess(VP_OFFICE_PROGRAM_DIR "/soffice", args);
    VPLog("SlideBridge: asking the running office to listen (pid %d)", pid);
    auto until = Clock::now() + std::chrono::milliseconds(UnoSlideApp::kListenRequestTimeoutMs);
    bool connected = false;
    while (!connected && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      connected = TryConnect();
    }
    // A request handed to the running office ends at once; a launcher that
    // runs on has become an office of its own (the other one ended
    // meanwhile) and is left to the user like any office.
    if (pid > 0 && !platform::WaitProcess(pid, 2000))
      VPLog("SlideBridge: the listen request started an office of its own");
    return connected;
  }

  // The active presentation: the current component when it is a
  // presentation, else the first open one.
  Reference<css::frame::XModel> Presentation() {
    Reference<css::lang::XComponent> component = desktop->getCurrentComponent();
    if (component.is() && component.get() == seen_component.get()) return seen_model;
    seen_component.clear();
    seen_model.clear();
    seen_show.clear();
    Reference<css::presentation::XPresentationSupplier> current(component, UNO_QUERY);
    if (current.is()) {
      seen_model.set(current, UNO_QUERY);
      seen_component = component;
      return seen_model;
    }
    auto all = desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
      Reference<css::presentation::XPresentationSupplier> one(all->nextElement(), UNO_QUERY);
      if (one.is()) return Reference<css::frame::XModel>(one, UNO_QUERY);
    }
    return nullptr;
  }

  Reference<css::presentation::XPresentation2> Show(const Reference<css::frame::XModel>& model) {
    Reference<css::presentation::XPresentationSupplier> supplier(model, UNO_QUERY_THROW);
    return Reference<css::presentation::XPresentation2>(supplier->getPresentation(),
                                                        UNO_QUERY_THROW);
  }

  // The running show's controller, or null.
  Reference<css::presentation::XSlideShowController> Controller() {
    Reference<css::frame::XModel> model = Presentation();
    if (!model.is()) return nullptr;
    Reference<css::presentation::XPresentation2> show;
    if (model.get() == seen_model.get() && seen_show.is()) {
      show = seen_show;
    } else {
      show = Show(model);
      if (model.get() == seen_model.get()) seen_show = show;
    }
    Reference<css::presentation::XSlideShowController> controller = show->getController();
    if (!controller.is() || !controller->isRunning()) return nullptr;
    return controller;
  }

  int RunOnMainThread(std::function<void()> work, int timeout_ms) {
    rtl::Reference<MainThreadCall> call(new MainThreadCall(std::move(work)));
    css::awt::AsyncCallback::create(remote)->addCallback(call.get(), css::uno::Any());
    std::string error;
    if (!call->Wait(timeout_ms, &error)) {
      VPLog("SlideBridge: the office's main thread did not run the call in time");
      return kSlideFailed;
    }
    if (!error.empty()) {
      VPLog("SlideBridge: %s", error.c_str());
      return kSlideFailed;
    }
    return kSlideOk;
  }

  // Runs one bounded office call; failure = not connected or an exception.
  // A failed call that leaves the connection broken drops it, so the next
  // call connects again.
  template <typename Work>
  int Call(const char* what, int no_office_result, Work work,
           int timeout_ms = UnoSlideApp::kCallTimeoutMs) {
    std::lock_guard hold(lock);
    // A connection found ended before the call went out is replaced once:
    // after an office restart the first call on an old bridge fails so.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!Connect()) return no_office_result;
      try {
        Bounded bounded(*this, timeout_ms);
        return work();
      } catch (const css::lang::DisposedException& e) {
        VPLog("OLE Error:%d -- %s: the office connection ended (%s)", -1, what, Message(e).c_str());
        Disconnect();
        if (Message(e).find("already disposed") == std::string::npos) break;
      } catch (const css::uno::RuntimeException& e) {
        VPLog("OLE Error:%d -- %s: %s", -1, what, Message(e).c_str());
        if (!Alive()) Disconnect();
        break;
      } catch (const css::uno::Exception& e) {
        VPLog("OLE Error:%d -- %s: %s", -1, what, Message(e).c_str());
        break;
      }
    }
    return kSlideFailed;
  }

  bool Alive() {
    try {
      Bounded bounded(*this, 1000);
      return desktop.is() && desktop->getFrames().is();
    } catch (...) {
      return false;
    }
  }
};

std::string UnoSlideApp::PipeName() {
  const char* name = getenv("VELAPORT_OFFICE_PIPE");
  return name && *name ? name : "velaport_slides";
}

bool UnoSlideApp::StartUnoRuntime() {
  static const bool started = [] {
    // The UNO runtime finds its types and services through this variable;
    // without it bootstrapping fails.
    setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" VP_OFFICE_PROGRAM_DIR "/fundamentalrc", 0);
    return true;
  }();
  return started;
}

UnoSlideApp::UnoSlideApp() : link_(std::make_unique<UnoOfficeLink>()) {}
UnoSlideApp::~UnoSlideApp() = default;

bool UnoSlideApp::IsInstalled() { return access(VP_OFFICE_PROGRAM_DIR "/soffice", X_OK) == 0; }

int UnoSlideApp::GetPresentation(PresentationFacts* facts, PresentationDetail detail) {
  UnoOfficeLink& link = *link_;
  return link.Call("presentation", kNoActivePresentation, [&]() -> int {
    Reference<css::frame::XModel> model = link.Presentation();
    if (!model.is()) return kNoActivePresentation;
    *facts = {};
    rtl::OUString url = model->getURL();
    rtl::OUString path;
    if (!url.isEmpty() &&
        osl::FileBase::getSystemPathFromFileURL(url, path) == osl::FileBase::E_None)
      facts->full_name = ToUtf8(path);
    if (!facts->full_name.empty()) {
      facts->name = facts->full_name.substr(facts->full_name.find_last_of('/') + 1);
    } else {
      Reference<css::frame::XTitle> title(model, UNO_QUERY);
      if (title.is()) facts->name = ToUtf8(title->getTitle());
    }
    Reference<css::util::XModifiable> modifiable(model, UNO_QUERY);
    facts->modified = facts->full_name.empty() || (modifiable.is() && modifiable->isModified());
    if (detail != PresentationDetail::kWithSlides) return kSlideOk;
    Reference<css::drawing::XDrawPagesSupplier> pages_supplier(model, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> pages(pages_supplier->getDrawPages(), UNO_QUERY_THROW);
    facts->slide_count = pages->getCount();
    if (facts->slide_count > 0) {
      Reference<css::beans::XPropertySet> page(pages->getByIndex(0), UNO_QUERY_THROW);
      sal_Int32 width = 0, height = 0;
      page->getPropertyValue("Width") >>= width;
      page->getPropertyValue("Height") >>= height;
      facts->slide_width = width;
      facts->slide_height = height;
    }
    return kSlideOk;
  });
}

int UnoSlideApp::GetShow(ShowFacts* facts) {
  UnoOfficeLink& link = *link_;
  return link.Call("show", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is()) return kSlideFailed;
    facts->index = controller->getCurrentSlideIndex();
    facts->count = controller->getSlideCount();
    facts->black = controller->isPaused();
    return kSlideOk;
  });
}

int UnoSlideApp::StartShow() {
  UnoOfficeLink& link = *link_;
  return link.Call("start", kSlideFailed, [&]() -> int {
    Reference<css::frame::XModel> model = link.Presentation();
    if (!model.is()) return kSlideFailed;
    // A show started on a hidden document ends the office.
    auto controller = model->getCurrentController();
    Reference<css::awt::XWindow2> window(
        controller.is() ? controller->getFrame()->getContainerWindow() : nullptr, UNO_QUERY);
    if (!window.is() || !window->isVisible()) {
      VPLog("SlideBridge: the presentation's window is hidden; no show started");
      return kSlideFailed;
    }
    auto show = link.Show(model);
    const auto until = Clock::now() + std::chrono::milliseconds(kShowChangeTimeoutMs);
    if (link.RunOnMainThread([show] { show->start(); }, kShowChangeTimeoutMs) != kSlideOk)
      return kSlideFailed;
    // The show comes up a moment after start() returns.
    while (Clock::now() < until) {
      auto running = show->getController();
      if (running.is() && running->isRunning()) return kSlideOk;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    VPLog("SlideBridge: the show did not come up in time");
    return kSlideFailed;
  }, kShowChangeTimeoutMs + kCallTimeoutMs);
}

int UnoSlideApp::EndShow() {
  UnoOfficeLink& link = *link_;
  return link.Call("end", kSlideFailed, [&]() -> int {
    Reference<css::frame::XModel> model = link.Presentation();
    if (!model.is()) return kSlideFailed;
    auto show = link.Show(model);
    const auto until = Clock::now() + std::chrono::milliseconds(kShowChangeTimeoutMs);
    if (link.RunOnMainThread([show] { show->end(); }, kShowChangeTimeoutMs) != kSlideOk)
      return kSlideFailed;
    while (Clock::now() < until) {
      auto running = show->getController();
      if (!running.is() || !running->isRunning()) return kSlideOk;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return kSlideFailed;
  }, kShowChangeTimeoutMs + kCallTimeoutMs);
}

int UnoSlideApp::Next() {
  UnoOfficeLink& link = *link_;
  return link.Call("next", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is()) return kSlideFailed;
    controller->gotoNextSlide();
    return kSlideOk;
  });
}

int UnoSlideApp::Previous() {
  UnoOfficeLink& link = *link_;
  return link.Call("previous", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is()) return kSlideFailed;
    controller->gotoPreviousSlide();
    return kSlideOk;
  });
}

int UnoSlideApp::GotoSlide(int index) {
  UnoOfficeLink& link = *link_;
  return link.Call("go to", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is() || index < 0 || index >= controller->getSlideCount()) return kSlideFailed;
    controller->gotoSlideIndex(index);
    return kSlideOk;
  });
}

int UnoSlideApp::SetBlack(bool black) {
  UnoOfficeLink& link = *link_;
  return link.Call("black", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is()) return kSlideFailed;
    if (black)
      controller->blankScreen(0x000000);
    else
      controller->resume();
    return kSlideOk;
  });
}

int UnoSlideApp::ActivateShow() {
  UnoOfficeLink& link = *link_;
  return link.Call("activate", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is()) return kSlideFailed;
    controller->activate();
    return kSlideOk;
  });
}

int UnoSlideApp::GetShowWindow(ShowWindowArea* area) {
  UnoOfficeLink& link = *link_;
  return link.Call("show window", kSlideFailed, [&]() -> int {
    Reference<css::frame::XModel> model = link.Presentation();
    if (!model.is() || !link.Controller().is()) return kSlideFailed;
    // The show's window is the container window of the extra frame the
    // show adds to the document (after the document's own); it settles a
    // moment after the start.
    auto read = [&](css::awt::Rectangle* out) {
      Reference<css::container::XIndexAccess> frames(link.desktop->getFrames(), UNO_QUERY_THROW);
      int of_document = 0;
      for (sal_Int32 i = 0; i < frames->getCount(); ++i) {
        Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
        auto controller = frame.is() ? frame->getController() : nullptr;
        if (!controller.is() || controller->getModel() != model) continue;
        if (++of_document < 2) continue;
        Reference<css::awt::XWindow2> window(frame->getContainerWindow(), UNO_QUERY);
        if (!window.is() || !window->isVisible()) continue;
        *out = window->getPosSize();
        return out->Width > 0 && out->Height > 0;
      }
      return false;
    };
    // The window first shows at another size for a few hundred milliseconds:
    // its area counts once it stayed the same for half a second.
    css::awt::Rectangle now{}, before{};
    bool found = false;
    int same = 0;
    auto until = Clock::now() + std::chrono::milliseconds(3000);
    while (Clock::now() < until) {
      found = read(&now);
      bool unchanged = found && now.X == before.X && now.Y == before.Y &&
                       now.Width == before.Width && now.Height == before.Height;
      same = unchanged ? same + 1 : 0;
      if (same >= 5) break;
      before = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!found) return kSlideFailed;
    *area = {now.X, now.Y, now.X + now.Width, now.Y + now.Height};
    return kSlideOk;
  });
}

int UnoSlideApp::ExportSlide(int index, const std::string& path, int width, int height) {
  UnoOfficeLink& link = *link_;
  return link.Call("export", kSlideFailed, [&]() -> int {
    Reference<css::frame::XModel> model = link.Presentation();
    if (!model.is()) return kSlideFailed;
    Reference<css::drawing::XDrawPagesSupplier> supplier(model, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> pages(supplier->getDrawPages(), UNO_QUERY_THROW);
    if (index < 0 || index >= pages->getCount()) return kSlideFailed;
    Reference<css::lang::XComponent> page(pages->getByIndex(index), UNO_QUERY_THROW);
    rtl::OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(FromUtf8(path), url) != osl::FileBase::E_None)
      return kSlideFailed;
    auto property = [](const char* name, css::uno::Any value) {
      return css::beans::PropertyValue(rtl::OUString::createFromAscii(name), 0, value,
                                       css::beans::PropertyState_DIRECT_VALUE);
    };
    css::uno::Sequence<css::beans::PropertyValue> size(2);
    size[0] = property("PixelWidth", css::uno::Any(sal_Int32(width)));
    size[1] = property("PixelHeight", css::uno::Any(sal_Int32(height)));
    css::uno::Sequence<css::beans::PropertyValue> args(3);
    args[0] = property("URL", css::uno::Any(url));
    args[1] = property("MediaType", css::uno::Any(rtl::OUString("image/jpeg")));
    args[2] = property("FilterData", css::uno::Any(size));
    auto filter = css::drawing::GraphicExportFilter::create(link.remote);
    filter->setSourceDocument(page);
    return filter->filter(args) ? kSlideOk : kSlideFailed;
  });
}

int UnoSlideApp::WatchSlideChanges(std::function<void()> on_change) {
  UnoOfficeLink& link = *link_;
  {
    std::lock_guard hold(link.lock);
    if (link.listener.is()) {
      try {
        UnoOfficeLink::Bounded bounded(link, 1000);
        if (link.watched.is()) link.watched->removeSlideShowListener(link.listener.get());
      } catch (...) {
      }
      link.listener->Silence();
    }
    link.listener.clear();
    link.watched.clear();
  }
  if (!on_change) return kSlideOk;
  return link.Call("watch", kSlideFailed, [&]() -> int {
    auto controller = link.Controller();
    if (!controller.is()) return kSlideFailed;
    link.listener = new ShowListener(std::move(on_change));
    link.watched = controller;
    controller->addSlideShowListener(link.listener.get());
    return kSlideOk;
  });
}
