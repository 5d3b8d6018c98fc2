// Time of reading the whole label database (package glabels-data) as
// rv61-plates reads it for --labels and --list-labels: the median of RUNS
// reads against the target of 150 ms. Exit status 0 when the target is met,
// 1 when it is missed, 2 when the database is not installed.
//
//   bench_labels [RUNS]   (default 21)

#include "labels/labeldatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    constexpr double targetMilliseconds = 150;
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 21;
    QList<double> times;
    qsizetype templates = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const LabelDatabase database = LabelDatabase::installed();
        times += timer.nsecsElapsed() / 1e6;
        templates = database.templates().size();
    }
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    std::printf("label database: %lld sheets read in %.1f ms (median of %d; %.1f to %.1f), "
                "target %.0f ms\n",
                static_cast<long long>(templates), median, runs, times.first(), times.last(),
                targetMilliseconds);
    if (templates < 100) {
        std::printf("label database: not installed (package glabels-data)\n");
        return 2;
    }
    if (median > targetMilliseconds) {
        std::printf("label database: target missed\n");
        return 1;
    }
    return 0;
}
