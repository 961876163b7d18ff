#!/usr/bin/env bash
# No file of the program's libraries is opened but through the lease-aware open
# (platform/RegularFile): a plain open of a file another program holds a lease on waits inside the
# kernel until the holder lets go (45 s by default), and on the window's thread the window would
# stop painting and answering for all that time. Fails, naming the line, when a plain open comes
# back: a framework stream or whole-file read, a C or C++ stream, or a bare open(2).
#   plain_opens_test.sh SOURCE_ROOT [FOLDER...]   (the folders default to the program's libraries)
set -euo pipefail
source_root=$1
shift
cd "$source_root"
folders=("$@")
((${#folders[@]})) || folders=(app canvas foundation gpu imaging layers platform services strokes widgets)

# Places that may open plainly, each with why no lease holds them: FILE|TEXT ON THE LINE|WHY. An
# entry that no longer matches fails too, so that the list stays short and true.
allowed=(
  # /proc's files take no lease.
  'platform/ProcessFolder.cpp|const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);|readSmallFile reads /proc'
  'services/crash/CrashDumpHandler.cpp|open("/proc/self/maps"|/proc'
  # Off the window's thread: requests are built on worker threads; crash dumps are read by the
  # tests and tools only.
  'services/WebRequest.cpp|juce::FileInputStream in(upload.file);|a worker thread builds the request'
  'services/crash/CrashDumpFormat.cpp|std::ifstream in(path|no window reads a crash dump'
)

perl -e '
  use strict;
  use warnings;
  my ($allowedText, @files) = @ARGV;
  my @allowed = map { [split /\|/, $_, 3] } grep { length } split /\n/, $allowedText;
  my %used;
  my $found = 0;
  # What opens a file by name and would wait, in the kernel, for a lease another program holds.
  my $plain = qr{
      \b(?:juce::)?File(?:Input|Output)Stream\b
    | \b(?:loadFileAsString|loadFileAsData|replaceWithText|replaceWithData|createInputStream|createOutputStream
          |copyFileTo|hasIdenticalContentTo|MemoryMappedFile|ZipFile)\b
    | [.>](?:appendText|appendData)\s*\(
    | \bstd::(?:i|o|)fstream\b
    | \b(?:fopen|fopen64|freopen)\s*\(
    | \bcreat\s*\(
  }x;
  # open(2) by its access mode, which every call names.
  my $bareOpen = qr{(?:^|[^\w.>:])(?:::)?(?:open|openat|open64)\s*\(};
  my $accessMode = qr{\bO_(?:RDONLY|WRONLY|RDWR)\b};
  # An open that cannot wait for a lease: one that does not wait at all (O_NONBLOCK fails at once),
  # of no file (O_PATH), of a folder (leases are on regular files only) or of a new file.
  my $cannotWait = qr{\bO_(?:NONBLOCK|PATH|DIRECTORY|EXCL)\b};
  for my $file (@files) {
    next if $file eq "platform/RegularFile.cpp"; # the lease-aware open itself
    open(my $in, "<", $file) or die "$file: $!";
    my @lines = <$in>;
    close $in;
    my $inComment = 0;
    for my $i (0 .. $#lines) {
      my $code = $lines[$i];
      if ($inComment) {
        next unless $code =~ s{^.*?\*/}{};
        $inComment = 0;
      }
      $code =~ s{/\*.*?\*/}{}g;
      $inComment = 1 if $code =~ s{/\*.*$}{};
      $code =~ s{"(?:[^"\\]|\\.)*"}{""}g unless $code =~ /open\s*\(\s*"/;
      $code =~ s{//.*$}{};
      my $statement = $code . ($i < $#lines ? $lines[$i + 1] : "");
      my $opens = $code =~ $bareOpen && $statement =~ $accessMode;
      next unless $opens || $code =~ $plain;
      next if $opens && $statement =~ $cannotWait;
      my ($entry) = grep { $_->[0] eq $file && index($lines[$i], $_->[1]) >= 0 } @allowed;
      if ($entry) {
        $used{"$entry->[0]|$entry->[1]"} = 1;
        next;
      }
      my $shown = $lines[$i];
      $shown =~ s/^\s+|\s+$//g;
      print "$file:", $i + 1, ": a plain open (through platform/RegularFile.h instead): $shown\n";
      $found = 1;
    }
  }
  for my $entry (@allowed) {
    next if $used{"$entry->[0]|$entry->[1]"};
    print "the allowed place $entry->[0] \"$entry->[1]\" opens nothing any more: take it off the list\n";
    $found = 1;
  }
  exit $found;
' "$(printf '%s\n' "${allowed[@]}")" $(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
