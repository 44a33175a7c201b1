// varomel-bench-app unmounts DIR [COUNT]: the main window shows DIR in its left pane and "/" in its
// right (offscreen). COUNT volumes (5 unless given) that neither pane shows are mounted and then
// unmounted one by one; after each the window is left alone for a moment. Then another process
// mounts and unmounts a volume 50 times a second (100 changes of the mount table a second) for
// two seconds. Mounting needs the right to mount (root in a container); without it the volumes
// are only written into the table the window reads, and the second part is skipped.
// Prints what each unmount cost in processor time and resident memory, how many folders the panes
// read again, and the same for the busy table.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"
#include "ProcessFigures.h"
#include "ShownWindow.h"

#include "app/pane/PaneViewController.h"
#include "app/platform/MountTable.h"
#include "app/platform/MountWatcher.h"
#include "app/platform/Volumes.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varomel::bench {
namespace {

std::string kernelTable() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int unmounts(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("unmounts: no folder given");
    const int count = args.size() > 1 ? std::stoi(args[1]) : 5;
    auto application = offscreenApplication();

    // The volumes, in folders of their own.
    std::vector<std::string> points;
    for (int i = 0; i < count; ++i) {
        char folder[] = "/tmp/varomel-bench-volume.XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("unmounts: no temporary folder");
        points.emplace_back(folder);
    }
    const bool real = ::mount("varomel-bench", points[0].c_str(), "tmpfs", 0, "size=1m") == 0;
    std::string fakeVolumes;
    for (int i = 0; i < count; ++i) {
        if (real && i > 0 && ::mount("varomel-bench", points[i].c_str(), "tmpfs", 0, "size=1m") != 0)
            throw std::runtime_error("unmounts: could not mount " + points[i]);
        fakeVolumes += std::to_string(900 + i) + " 1 0:" + std::to_string(900 + i) + " / " + points[i] +
                       " rw - tmpfs varomel-bench rw\n";
    }
    std::string table = kernelTable() + (real ? "" : fakeVolumes);
    auto system = throwingWindowSystem();
    system.settings->store().setValue(Preferences::watchDirectoriesKey, false);
    if (!real) {
        // The made-up volumes are in the table that the window, its panes and its sidebar read.
        auto read = [&table] { return app::MountTable::parse(table); };
        system.mounts = read;
        system.panes.loader.mounts = read;
        system.sidebar.places.volumes = [read] { return app::Volumes::userVisible(read(), app::Volumes::systemSources()); };
    }

    int loads = 0;
    std::vector<double> cpu, rss;
    {
        app::MainWindowController controller{app::Dialogs(), nullptr, {}, std::move(system)};
        showWindowOn(controller, Path(args[0]), "unmounts");
        for (auto* pane : {controller.leftPane(), controller.rightPane()})
            QObject::connect(pane, &app::PaneViewController::loadFinished, [&loads] { ++loads; });
        auto* watcher = controller.findChild<app::MountWatcher*>();
        if (!watcher) throw std::runtime_error("unmounts: the window watches no mounts");
        idle(1500);

        for (int i = 0; i < count; ++i) {
            const double cpuBefore = cpuSeconds(), rssBefore = residentMegabytes();
            if (real) {
                if (::umount2(points[i].c_str(), 0) != 0) throw std::runtime_error("unmounts: could not unmount " + points[i]);
            } else {
                std::string rest;
                std::istringstream lines(fakeVolumes);
                for (std::string line; std::getline(lines, line);)
                    if (line.find(" " + points[i] + " ") == std::string::npos) rest += line + "\n";
                fakeVolumes = rest;
                table = kernelTable() + fakeVolumes;
                watcher->tableChanged();
            }
            idle(1000);
            cpu.push_back(cpuSeconds() - cpuBefore);
            rss.push_back(residentMegabytes() - rssBefore);
        }
        const int unmountLoads = loads;

        // The busy table: another process changes it; this one only watches.
        double busyCpu = -1, quietCpu = -1, busySeconds = 0;
        int busyLoads = 0, changes = 0;
        if (real) {
            const std::string point = points[0];
            constexpr int pairs = 100;  // two seconds at 50 a second
            const pid_t child = fork();
            if (child == 0) {
                const timespec pause{0, 20'000'000};
                for (int i = 0; i < pairs; ++i) {
                    if (::mount("varomel-bench", point.c_str(), "tmpfs", 0, "size=1m") == 0) ::umount2(point.c_str(), 0);
                    nanosleep(&pause, nullptr);
                }
                _exit(0);
            }
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = cpuSeconds();
            const int loadsBefore = loads;
            int status = 0;
            while (waitpid(child, &status, WNOHANG) == 0) idle(50);
            idle(500);
            busyCpu = cpuSeconds() - cpuBefore;
            busySeconds = double(timer.elapsed()) / 1000.0;
            // The same time with nothing happening, for comparison.
            const double quietBefore = cpuSeconds();
            idle(static_cast<int>(busySeconds * 1000));
            quietCpu = cpuSeconds() - quietBefore;
            busyLoads = loads - loadsBefore;
            changes = 2 * pairs;
        }

        std::printf("items=%zu volumes=%s unmounts=%d", controller.leftPane()->activeTab().items.size(),
                    real ? "mounted" : "table", count);
        double cpuSum = 0, rssSum = 0;
        for (int i = 0; i < count; ++i) {
            cpuSum += cpu[i];
            rssSum += rss[i];
        }
        std::printf(" unmount_cpu_ms=%.1f unmount_rss_mb=%.2f unmounts_rss_mb=%.2f unmount_loads=%d", cpuSum * 1000.0 / count,
                    rssSum / count, rssSum, unmountLoads);
        if (real)
            std::printf(" busy_changes=%d busy_s=%.2f busy_cpu_s=%.3f quiet_cpu_s=%.3f busy_loads=%d", changes, busySeconds,
                        busyCpu, quietCpu, busyLoads);
        std::printf("\n");
    }
    for (const auto& point : points) {
        ::umount2(point.c_str(), MNT_DETACH);
        ::rmdir(point.c_str());
    }
    return 0;
}

Register unmountsCommand({"unmounts", "DIR [COUNT]", unmounts});

}  // namespace
}  // namespace varomel::bench
