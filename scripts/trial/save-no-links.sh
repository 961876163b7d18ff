# A drawing run from a shell ("-r PHOTO,OUT") into a folder whose file system has neither a rename
# that never replaces nor hard links, as on a FAT card or some network shares, where a file of
# OUT's name is already there: the run must end with status 0 and leave its drawing whole as
# "out (1).png", the file that was there as it was and nothing else in the folder. The file system
# is stood in for by a small preloaded library made here (trial tooling, not part of the program):
# into the folder $TRIAL_NO_LINKS_DIR a rename asked not to replace fails with EINVAL, and a hard
# link with EPERM, as FAT's do.
trial_register 38 save-no-links "a drawing run into a folder without hard links or no-replace renames takes the next free name"

save_no_links_photo="$TRIAL_ROOT/samples/citrus.jpg"
save_no_links_shim=""

save_no_links_make_shim() {
  [[ -n "$save_no_links_shim" ]] && return 0
  if ! /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends imagemagick >&2 || return 1
  fi
  cat >"$TRIAL_OUT/no-links.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* True when `path` names an entry of the folder $TRIAL_NO_LINKS_DIR. */
static int inFolder(const char* path)
{
    const char* dir = getenv("TRIAL_NO_LINKS_DIR");
    const size_t length = dir != NULL ? strlen(dir) : 0;
    return length > 0 && path != NULL && strncmp(path, dir, length) == 0 && path[length] == '/';
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if ((flags & RENAME_NOREPLACE) != 0 && inFolder(to))
    {
        errno = EINVAL;
        return -1;
    }
    return ((int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2"))(
        fromFolder, from, toFolder, to, flags);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (inFolder(to))
    {
        errno = EPERM;
        return -1;
    }
    return ((int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat"))(fromFolder, from, toFolder,
                                                                                          to, flags);
}

int link(const char* from, const char* to)
{
    if (inFolder(to))
    {
        errno = EPERM;
        return -1;
    }
    return ((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link"))(from, to);
}
C
  cc -shared -fPIC -O2 -o "$TRIAL_OUT/no-links.so" "$TRIAL_OUT/no-links.c" -ldl || return 1
  save_no_links_shim="$TRIAL_OUT/no-links.so"
}

save_no_links_run() {
  (TRIAL_NO_LINKS_DIR="$1" LD_PRELOAD="$save_no_links_shim" trial_program_exec -r "$save_no_links_photo,$1/out.png") ||
    save_no_links_status=$?
}

save_no_links_try() {
  local try=$1 folder listing wanted size
  trial_new_home
  folder="$TRIAL_HOME/card"
  mkdir -p "$folder"
  # The file already there: the run must not replace it.
  cp "$save_no_links_photo" "$folder/out.png"
  save_no_links_status=0
  trial_action save_no_links_run "$folder"

  listing=$(LC_ALL=C ls -A "$folder" | tr '\n' '|')
  if ((save_no_links_status != 0)); then
    trial_log "save-no-links try $try: status $save_no_links_status: $(tail -c 400 "$TRIAL_HOME/program.txt" 2>/dev/null)"
    return 1
  fi
  if [[ "$listing" != "out (1).png|out.png|" ]]; then
    trial_log "save-no-links try $try: the folder holds $listing, not the file and the drawing beside it"
    return 1
  fi
  if ! cmp -s "$save_no_links_photo" "$folder/out.png"; then
    trial_log "save-no-links try $try: the file that was there was replaced"
    return 1
  fi
  wanted=$(/usr/bin/identify -format '%w %h' "$save_no_links_photo")
  size=$(/usr/bin/convert -regard-warnings "$folder/out (1).png" ppm:- 2>/dev/null | /usr/bin/identify -format '%w %h' - 2>/dev/null)
  if [[ "$size" != "$wanted" ]]; then
    trial_log "save-no-links try $try: out (1).png is not a whole drawing of $wanted (decoded: '$size')"
    return 1
  fi
  rm -rf "$TRIAL_HOME"
}

trial_point_save-no-links() {
  if ! save_no_links_make_shim; then
    trial_log "save-no-links: the stand-in file system could not be made"
    trial_result 0 "$1"
    return
  fi
  trial_repeat "$1" save_no_links_try
}
