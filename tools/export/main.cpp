#include "Version.h"
#include "tools/export/Export.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
    exporter::TExportOptions options;
    CLI::App app{"Exports cells of views (.v56) and pictures (.p56) as images, or their "
                 "properties as JSON.",
                 "pixmoor-export"};
    app.set_version_flag("--version", PIXMOOR_VERSION);
    app.footer("Example:\n  pixmoor-export --palette base.pal --loop 1 --cell 2 -o walk.bmp "
               "hero.v56\n  pixmoor-export --info title.p56");

    bool view = false, picture = false;
    auto* viewFlag = app.add_flag("--view", view, "Read the resource as a view");
    app.add_flag("--picture", picture, "Read the resource as a picture")->excludes(viewFlag);
    app.add_flag("--standalone", options.Standalone,
                 "Skip the standalone prefix, as \"As Standalone File\" does");
    app.add_option("--palette", options.Palettes,
                   "Apply a palette file first (repeatable, applied in order)")
        ->check(CLI::ExistingFile);
    app.add_option("--loop", options.Loop, "Loop of a view (past the end: the last)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--cell", options.Cell, "Cell of the loop or picture (past the end: the last)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--max-pixels", options.MaxPixels, "Refuse cells with more pixels than this")
        ->check(CLI::PositiveNumber);
    auto* output = app.add_option("-o,--output", options.Output, "Write the cell as a BMP file");
    app.add_flag("--info", options.Info, "Print the resource's properties as JSON")
        ->excludes(output);
    app.add_option("RESOURCE", options.Resource, "The view or picture file")->required();

    try {
        app.parse(argc, argv);
        if (!options.Info && options.Output.empty())
            throw CLI::RequiredError("-o OUT.bmp or --info");
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    if (view) options.Kind = exporter::TKind::View;
    if (picture) options.Kind = exporter::TKind::Picture;
    return exporter::RunExport(options, std::cout, std::cerr);
}
