/*
 * usbttyfind - find the ttyUSB port of a USB device that has an
 * interrupt endpoint.
 *
 * Given the sysfs path of one ttyUSB port, look at the interface that
 * owns it and at every lower-numbered interface of the same device, and
 * print the port names of the lowest-numbered interface that has both a
 * ttyUSB port and an interrupt endpoint.  Modems put their AT command
 * port there; the other ports of the device carry bulk data only.
 *
 * Modems number their interfaces with gaps (0, 2, 3, 8): below the given
 * port's own interface, a number without a folder is passed over.
 *
 * Exit status: 1 when port names were printed, 0 when no interface
 * qualified, 1 on usage errors and 2 on file-system failures.
 */

#define _POSIX_C_SOURCE 200809L

#include <sys/types.h>
#include <sys/stat.h>

#include <dirent.h>
#include <err.h>
#include <errno.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PORT_PATTERN	"ttyUSB[0-9]+"
#define EP_PATTERN	"^ep_[0-9a-fA-F]+$"
#define SYSFS_ROOT	"/sys"

static char	*xstrcat(const char *, const char *);
static char	*xstrdup(const char *, int);
static char	*path_join(const char *, const char *);
static char	*interface_dir(const char *, long);
static int	 interface_missing(const char *);
static void	 re_compile(regex_t *, const char *, int);
static int	 re_match(const regex_t *, const char *);
static int	 scan_dir(const char *, const char *, int);
static int	 ep_filter(const struct dirent *);
static int	 grep_file(const char *, const char *, const char *, int);
static int	 check_interface(const char *);

int
main(int argc, char *argv[])
{
	char *devpath, *ifdir, *prefix, *dir, *p;
	long n, k, chosen;
	int ch, aflag = 0, dflag = 0, sflag = 0, found;

	while ((ch = getopt(argc, argv, "ads")) != -1) {
		switch (ch) {
		case 'a':
			if (dflag)
				errx(1, "options -a and -d cannot be specified");
			if (aflag)
				errx(1, "option -a specified many times");
			aflag = 1;
			break;
		case 'd':
			if (aflag)
				errx(1, "options -a and -d cannot be specified");
			if (dflag)
				errx(1, "option -d specified many times");
			dflag = 1;
			break;
		case 's':
			sflag = 1;
			break;
		default:
			/* getopt has said so; carry on. */
			break;
		}
	}
	argc -= optind;
	argv += optind;
	if (argc < 1)
		exit(1);

	if (sflag || strncmp(argv[0], SYSFS_ROOT, strlen(SYSFS_ROOT)) == 0)
		devpath = xstrdup(argv[0], -1);
	else
		devpath = path_join(SYSFS_ROOT, argv[0]);

	if (dflag)
		err(1, "-d not yet implemented");

	if ((p = strstr(devpath, "/ttyUSB")) == NULL)
		errx(1, "%s is not ttyUSB device path", devpath);
	ifdir = xstrdup(devpath, (int)(p - devpath));
	free(devpath);

	if ((p = strrchr(ifdir, '.')) == NULL)
		errx(1, "invalid interface number");
	prefix = xstrdup(ifdir, (int)(p - ifdir));
	n = strtol(p + 1, NULL, 10);
	free(ifdir);

	/*
	 * Every candidate is looked at: the lowest one that qualifies wins.
	 * The given port's own interface must be there; below it, gaps in
	 * the numbering are skipped.
	 */
	chosen = -1;
	for (k = n; k >= 0; k--) {
		dir = interface_dir(prefix, k);
		if ((k == n || !interface_missing(dir)) && check_interface(dir))
			chosen = k;
		free(dir);
	}
	if (chosen == -1) {
		free(prefix);
		return 0;
	}

	dir = interface_dir(prefix, chosen);
	found = scan_dir(dir, PORT_PATTERN, 1);
	free(dir);
	free(prefix);
	if (fflush(stdout) == EOF || ferror(stdout))
		err(2, "stdout");
	return found;
}

/* A new string holding a followed by b. */
static char *
xstrcat(const char *a, const char *b)
{
	size_t alen = strlen(a), blen = strlen(b);
	char *s;

	if ((s = malloc(alen + blen + 1)) == NULL)
		err(1, "xstrcat");
	memcpy(s, a, alen);
	memcpy(s + alen, b, blen + 1);
	return s;
}

/* A new copy of the first len characters of s, or of all of it. */
static char *
xstrdup(const char *s, int len)
{
	size_t n = strlen(s);
	char *d;

	if (len >= 0 && (size_t)len < n)
		n = (size_t)len;
	if ((d = malloc(n + 1)) == NULL)
		err(1, "xstrdup");
	memcpy(d, s, n);
	d[n] = '\0';
	return d;
}

/* A new string holding dir and name, with one "/" between them. */
static char *
path_join(const char *dir, const char *name)
{
	size_t len = strlen(dir);
	char *with_slash, *s;

	if (len == 0 || dir[len - 1] == '/')
		return xstrcat(dir, name);
	with_slash = xstrcat(dir, "/");
	s = xstrcat(with_slash, name);
	free(with_slash);
	return s;
}

/* The directory of interface number k: the prefix, "." and k. */
static char *
interface_dir(const char *prefix, long k)
{
	char suffix[32];

	snprintf(suffix, sizeof(suffix), ".%ld", k);
	return xstrcat(prefix, suffix);
}

/*
 * Is there no interface of that number?  Only a folder that does not exist
 * counts: one that cannot be looked at is a file-system failure, which
 * check_interface reports.
 */
static int
interface_missing(const char *dir)
{
	struct stat sb;

	return stat(dir, &sb) == -1 && errno == ENOENT;
}

static void
re_compile(regex_t *re, const char *pattern, int flags)
{
	if (regcomp(re, pattern, REG_EXTENDED | REG_NOSUB | flags) != 0)
		err(2, "regcomp: %s", pattern);
}

static int
re_match(const regex_t *re, const char *s)
{
	int rc;

	if ((rc = regexec(re, s, 0, NULL, 0)) == 0)
		return 1;
	if (rc != REG_NOMATCH)
		err(2, "regexec");
	return 0;
}

/*
 * Does an entry of dir match pattern?  The entries are looked at in
 * descending name order; in print mode every matching name is printed,
 * otherwise the first match ends the search.
 */
static int
scan_dir(const char *dir, const char *pattern, int print)
{
	struct dirent **names;
	regex_t re;
	int n, found = 0;

	re_compile(&re, pattern, 0);
	if ((n = scandir(dir, &names, NULL, alphasort)) == -1)
		err(2, "scandir: %s", dir);
	while (n-- > 0) {
		if ((print || !found) && re_match(&re, names[n]->d_name)) {
			found = 1;
			if (print)
				puts(names[n]->d_name);
		}
		free(names[n]);
	}
	free(names);
	regfree(&re);
	return found;
}

/* Keep endpoint directories only. */
static int
ep_filter(const struct dirent *de)
{
	regex_t re;
	int keep;

	re_compile(&re, EP_PATTERN, 0);
	keep = re_match(&re, de->d_name);
	regfree(&re);
	return keep;
}

/* Does a line of the file dir/name match pattern? */
static int
grep_file(const char *dir, const char *name, const char *pattern, int icase)
{
	char line[1024], *path;
	regex_t re;
	FILE *fp;
	int found = 0;

	path = path_join(dir, name);
	if ((fp = fopen(path, "r")) == NULL)
		err(2, "fopen: %s", path);
	re_compile(&re, pattern, icase ? REG_ICASE : 0);
	while (!found && fgets(line, sizeof(line), fp) != NULL)
		found = re_match(&re, line);
	regfree(&re);
	fclose(fp);
	free(path);
	return found;
}

/* Has the interface a ttyUSB port and an interrupt endpoint? */
static int
check_interface(const char *dir)
{
	struct dirent **eps;
	char *epdir;
	int n, found = 0;

	if (!scan_dir(dir, PORT_PATTERN, 0))
		return 0;
	if ((n = scandir(dir, &eps, ep_filter, alphasort)) == -1)
		err(2, "scandir: %s", dir);
	while (n-- > 0) {
		if (!found) {
			epdir = path_join(dir, eps[n]->d_name);
			found = scan_dir(epdir, "type", 0) &&
			    grep_file(epdir, "type", "interrupt", 1);
			free(epdir);
		}
		free(eps[n]);
	}
	free(eps);
	return found;
}
