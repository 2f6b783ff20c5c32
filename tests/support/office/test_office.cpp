/*
 * Launches soffice as the leader of a new process group, with a pipe acceptor and a private
 * profile. It then connects over UNO through a URL resolver, retrying until the timeout.
 * TestOfficeLink holds the remote context, the desktop and the profile folder. Each TestOffice
 * method first checks the desktop and turns UNO exceptions into false or -1. Work that changes the
 * office's windows (loading, closing, starting or ending a show) is posted to the office's main
 * thread through AsyncCallback and awaited with MainThreadWork. The show queries find the running
 * controller by scanning the desktop's components.
 */
#include "test_office.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <condition_variable>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <functional>
#include <mutex>
#include <osl/file.hxx>
#include <rtl/ref.hxx>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Clock = std::chrono::steady_clock;

namespace {

// Converts UTF-8 to OUString. c_str() cuts the text at any embedded NUL.
rtl::OUString U(const std::string& text) {
  return rtl::OStringToOUString(rtl::OString(text.c_str()), RTL_TEXTENCODING_UTF8);
}

// Runs one function when the office calls notify, records whether it threw, and wakes the waiting
// test thread.
class MainThreadWork : public cppu::WeakImplHelper1<css::awt::XCallback> {
 public:
  explicit MainThreadWork(std::function<void()> work) : work_(std::move(work)) {}
  void SAL_CALL notify(const css::uno::Any&) override {
    // Any exception becomes ok_ = false, so nothing escapes into the office's thread. done_ and
    // ok_ are set together under the lock, so Wait never sees done_ without its outcome.
    bool ok = true;
    try {
      work_();
    } catch (...) {
      ok = false;
    }
    std::lock_guard hold(lock_);
    done_ = true;
    ok_ = ok;
    cv_.notify_all();
  }
  bool Wait(int ms) {
    std::unique_lock hold(lock_);
    // The predicate covers spurious wakeups and a notify that came before Wait. The result is true
    // only if the work finished in time without throwing.
    return cv_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return done_; }) && ok_;
  }

 private:
  std::function<void()> work_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool done_ = false, ok_ = false;
};

}  // namespace

// Forward-declared in the header, so UNO types stay in this file.
struct TestOfficeLink {
  Reference<css::uno::XComponentContext> context;
  Reference<css::frame::XDesktop2> desktop;
  TempDir profile;

  // Blocks for up to 60 s. The result is false on time-out or when the work threw.
  bool OnMainThread(std::function<void()> work) {
    rtl::Reference<MainThreadWork> call(new MainThreadWork(std::move(work)));
    css::awt::AsyncCallback::create(context)->addCallback(call.get(), css::uno::Any());
    return call->Wait(60000);
  }

  // Skips components without XPresentationSupplier and returns the first running controller, or
  // null. UNO_QUERY_THROW throws if a presentation lacks XPresentation2, and the callers catch it.
  Reference<css::presentation::XSlideShowController> Controller() {
    auto all = desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
      Reference<css::presentation::XPresentationSupplier> one(all->nextElement(), UNO_QUERY);
      if (!one.is()) continue;
      Reference<css::presentation::XPresentation2> show(one->getPresentation(), UNO_QUERY_THROW);
      auto controller = show->getController();
      if (controller.is() && controller->isRunning()) return controller;
    }
    return nullptr;
  }

  // Returns the first presentation in the desktop's enumeration order, whether it runs or not.
  Reference<css::presentation::XPresentation2> FirstShow() {
    auto all = desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
      Reference<css::presentation::XPresentationSupplier> one(all->nextElement(), UNO_QUERY);
      if (one.is())
        return Reference<css::presentation::XPresentation2>(one->getPresentation(), UNO_QUERY);
    }
    return nullptr;
  }
};

// Built once. Slide i of MakeDeck gets colours[i], so index 0 is red and index 4 is grey.
const std::vector<uint32_t>& TestOffice::DeckColours() {
  static const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
  return colours;
}

TestOffice::TestOffice(std::string pipe)
    : pipe_(std::move(pipe)), link_(std::make_unique<TestOfficeLink>()) {
  // Set in the body because link_ is declared, and so initialised, after profile_.
  profile_ = link_->profile.Path();
}

TestOffice::~TestOffice() { Kill(); }

bool TestOffice::Start(uint32_t timeout_ms) {
  // Overwrite flag 0 keeps a value that the test already set.
  setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc", 0);
  std::vector<std::string> args = {"/usr/lib/libreoffice/program/soffice",
                                   "--accept=pipe,name=" + pipe_ + ";urp;",
                                   "--norestore",
                                   "--nologo",
                                   "--nodefault",
                                   "--nolockcheck",
                                   "-env:UserInstallation=file://" + profile_};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The plain X11 plugin does not repaint a full-screen show under Xvfb.
  std::vector<std::string> env_text = {"SAL_USE_VCLPLUGIN=gtk3"};
  // rfind at 0 is a prefix test, so every inherited SAL_USE_VCLPLUGIN is dropped and gtk3 is the
  // only value.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("SAL_USE_VCLPLUGIN=", 0) != 0) env_text.push_back(*e);
  std::vector<char*> envp;
  for (std::string& one : env_text) envp.push_back(one.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Process group 0 makes the child the leader of a new group whose id is its pid, so Kill can
  // signal -pid_ without reaching the test.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  auto began = Clock::now();
  int rc = posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  try {
    // Cleared so that a context from an earlier Start cannot pass the is() check when every
    // resolve fails.
    link_->context.clear();
    auto local = cppu::defaultBootstrap_InitialComponentContext();
    auto resolver = css::bridge::UnoUrlResolver::create(local);
    // Measured from the spawn, so timeout_ms covers the whole startup.
    auto until = began + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
      try {
        link_->context.set(
            resolver->resolve(U("uno:pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext")),
            UNO_QUERY_THROW);
        break;
      } catch (const css::uno::Exception&) {
        // resolve throws while the office is not yet listening. Attempts repeat every 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    // The process is left running with pid_ set, and Kill or the destructor ends it.
    if (!link_->context.is()) return false;
    start_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    link_->desktop = css::frame::Desktop::create(link_->context);
    return true;
  } catch (const css::uno::Exception&) {
    return false;
  }
}

void TestOffice::Kill() {
  if (pid_ <= 0) return;
  // A negative pid sends the signal to the whole group.
  kill(-pid_, SIGKILL);
  int status = 0;
  // Reaps the launched process, then checks the group up to 200 × 25 ms (5 s). kill with signal 0
  // fails once no member is left.
  waitpid(pid_, &status, 0);
  // The office itself is the launcher's child: it is gone once the group is.
  for (int i = 0; i < 200 && kill(-pid_, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  pid_ = -1;
  // After this, every method fails its desktop check.
  link_->desktop.clear();
  link_->context.clear();
}

bool TestOffice::MakeDeck(const std::string& path, const std::vector<uint32_t>& colours) {
  if (!link_->desktop.is()) return false;
  try {
    Reference<css::lang::XComponent> document;
    auto desktop = link_->desktop;
    // Loading changes the office's windows: its main thread does it.
    if (!link_->OnMainThread([&document, desktop] {
          // Writes into the caller's document, which is read only after OnMainThread reports
          // success.
          document = desktop->loadComponentFromURL("private:factory/simpress", "_blank", 0, {});
        }))
      return false;
    Reference<css::drawing::XDrawPagesSupplier> supplier(document, UNO_QUERY_THROW);
    auto pages = supplier->getDrawPages();
    Reference<css::lang::XMultiServiceFactory> factory(document, UNO_QUERY_THROW);
    for (size_t i = 0; i < colours.size(); ++i) {
      // A missing page i is inserted after page i-1. With one page, for example, i = 1 adds the
      // second page.
      if (static_cast<sal_Int32>(i) >= pages->getCount()) pages->insertNewByIndex(i - 1);
      Reference<css::drawing::XDrawPage> page(pages->getByIndex(i), UNO_QUERY_THROW);
      Reference<css::beans::XPropertySet> page_properties(page, UNO_QUERY_THROW);
      sal_Int32 width = 0, height = 0;
      page_properties->getPropertyValue("Width") >>= width;
      page_properties->getPropertyValue("Height") >>= height;
      Reference<css::drawing::XShapes> shapes(page, UNO_QUERY_THROW);
      // Always removes index 0, because each removal shifts the rest down.
      while (shapes->getCount() > 0)
        shapes->remove(Reference<css::drawing::XShape>(shapes->getByIndex(0), UNO_QUERY));
      Reference<css::drawing::XShape> fill(
          factory->createInstance("com.sun.star.drawing.RectangleShape"), UNO_QUERY_THROW);
      shapes->add(fill);
      fill->setPosition({0, 0});
      // Sized to the page's own Width and Height so that the rectangle covers the whole slide.
      fill->setSize({width, height});
      Reference<css::beans::XPropertySet> fill_properties(fill, UNO_QUERY_THROW);
      fill_properties->setPropertyValue("FillStyle", css::uno::Any(css::drawing::FillStyle_SOLID));
      // Colours up to 0xFFFFFF fit in sal_Int32 unchanged.
      fill_properties->setPropertyValue("FillColor", css::uno::Any(sal_Int32(colours[i])));
      fill_properties->setPropertyValue("LineStyle", css::uno::Any(css::drawing::LineStyle_NONE));
    }
    rtl::OUString url;
    osl::FileBase::getFileURLFromSystemPath(U(path), url);
    // Saves to the file URL and leaves the document open in its window.
    Reference<css::frame::XStorable>(document, UNO_QUERY_THROW)->storeAsURL(url, {});
    return true;
  } catch (const css::uno::Exception&) {
    return false;
  }
}

bool TestOffice::CloseDocuments() {
  if (!link_->desktop.is()) return false;
  try {
    // Components are gathered on the test thread, and only the closing runs on the main thread.
    std::vector<Reference<css::util::XCloseable>> open;
    auto all = link_->desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
      Reference<css::util::XCloseable> one(all->nextElement(), UNO_QUERY);
      if (one.is()) open.push_back(one);
    }
    // open is captured by value, so the posted work owns its own copy of the list.
    return link_->OnMainThread([open] {
      for (const auto& one : open) one->close(true);
    });
  } catch (const css::uno::Exception&) {
    return false;
  }
}

int TestOffice::ShowIndex() {
  if (!link_->desktop.is()) return -1;
  try {
    auto controller = link_->Controller();
    return controller.is() ? controller->getCurrentSlideIndex() : -1;
  } catch (const css::uno::Exception&) {
    return -1;
  }
}

bool TestOffice::IsShowPaused() {
  if (!link_->desktop.is()) return false;
  try {
    auto controller = link_->Controller();
    return controller.is() && controller->isPaused();
  } catch (const css::uno::Exception&) {
    return false;
  }
}

bool TestOffice::Step(bool next) {
  if (!link_->desktop.is()) return false;
  try {
    // Steps through the bridge from the test thread, not through OnMainThread.
    auto controller = link_->Controller();
    if (!controller.is()) return false;
    if (next)
      controller->gotoNextSlide();
    else
      controller->gotoPreviousSlide();
    return true;
  } catch (const css::uno::Exception&) {
    return false;
  }
}

bool TestOffice::StartShowAtPc() {
  if (!link_->desktop.is()) return false;
  try {
    auto show = link_->FirstShow();
    // Runs on the main thread because starting a show opens its full-screen window.
    return show.is() && link_->OnMainThread([show] { show->start(); });
  } catch (const css::uno::Exception&) {
    return false;
  }
}

bool TestOffice::EndShowAtPc() {
  if (!link_->desktop.is()) return false;
  try {
    auto show = link_->FirstShow();
    return show.is() && link_->OnMainThread([show] { show->end(); });
  } catch (const css::uno::Exception&) {
    return false;
  }
}
