#!/usr/bin/env python3
"""The map page made the way an analyst would make it with pandas and plotly.py.

Usage: peer_map_page.py TRACTS_CSV BOUNDARY_GEOJSON OUT_HTML [RUNS]

Reads the tracts (TRACTFIPS, STATE, COUNTY, _lat, _lon) and the boundary file, then times the
same steps as the application's map page: allowed states, a sample of 40,000 rows with seed 0,
every Puerto Rico tract, the tract points, the empty overlay traces, the state and Puerto Rico
outlines, the layout and config, and the page written with the plotly.js bundle inline. Prints
"peer_map_page_time: N ms" (the median of RUNS) and "peer_csv_read_time: N ms".
"""
import json
import statistics
import sys
import time

import pandas as pd
import plotly.graph_objects as go

ALLOWED_APP_STATES = {
    "Alabama", "Alaska", "Arizona", "Arkansas", "California", "Colorado", "Connecticut",
    "Delaware", "District of Columbia", "Florida", "Georgia", "Hawaii", "Idaho", "Illinois",
    "Indiana", "Iowa", "Kansas", "Kentucky", "Louisiana", "Maine", "Maryland", "Massachusetts",
    "Michigan", "Minnesota", "Mississippi", "Missouri", "Montana", "Nebraska", "Nevada",
    "New Hampshire", "New Jersey", "New Mexico", "New York", "North Carolina", "North Dakota",
    "Ohio", "Oklahoma", "Oregon", "Pennsylvania", "Puerto Rico", "Rhode Island",
    "South Carolina", "South Dakota", "Tennessee", "Texas", "Utah", "Vermont", "Virginia",
    "Washington", "West Virginia", "Wisconsin", "Wyoming",
}
US_STATES = [
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN", "IA",
    "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ",
    "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT",
    "VA", "WA", "WV", "WI", "WY", "DC",
]
PALETTE = ["#636EFA", "#EF553B", "#00CC96", "#AB63FA", "#FFA15A",
           "#19D3F3", "#FF6692", "#B6E880", "#FF97FF", "#FECB52"]
GREY = "rgb(240,240,240)"
TRANSPARENT = [[0, "rgba(0,0,0,0)"], [1, "rgba(0,0,0,0)"]]


def puerto_rico_outline(path):
    with open(path, encoding="utf-8") as f:
        gj = json.load(f)
    features = [feat for feat in gj["features"]
                if str(feat.get("properties", {}).get("STUSPS", "")).strip() == "PR"]
    for feat in features:
        feat.setdefault("id", "PR")
    return {"type": "FeatureCollection", "features": features}, ["PR"] * len(features)


def map_page(df, outline, outline_ids):
    df = df[df["STATE"].isin(ALLOWED_APP_STATES)]
    draw = df.sample(n=40000, random_state=0) if len(df) > 40000 else df
    pr = df[df["STATE"] == "Puerto Rico"]
    if len(pr):
        draw = pd.concat([draw, pr]).drop_duplicates(subset="TRACTFIPS", keep="first")
    lat = pd.to_numeric(draw["_lat"], errors="coerce")
    lon = pd.to_numeric(draw["_lon"], errors="coerce")
    keep = lat.notna() & lon.notna()
    draw = draw[keep]
    hover = (draw["COUNTY"].fillna("").astype(str) + ", " + draw["STATE"].fillna("").astype(str)
             + "<br>Tract: " + draw["TRACTFIPS"].astype(str))

    fig = go.Figure()
    fig.add_trace(go.Scattergeo(
        lat=lat[keep], lon=lon[keep], customdata=draw["TRACTFIPS"].astype(str), text=hover,
        mode="markers", name="Filtered communities", hoverinfo="text", showlegend=False,
        marker=dict(size=8, opacity=0.7, color="lightgray", line=dict(width=0.5, color="black"))))
    fig.add_trace(go.Scattergeo(
        lat=[], lon=[], mode="markers", name="Selected overlay", hoverinfo="skip",
        showlegend=False,
        marker=dict(size=12, opacity=0.98, color="red", line=dict(width=1.5, color="black"))))
    fig.add_trace(go.Scattergeo(
        lat=[], lon=[], text=[], customdata=[], mode="markers", name="Twins overlay",
        hoverinfo="text", showlegend=False,
        marker=dict(size=11, opacity=0.95, symbol="square", color=[],
                    line=dict(width=1, color="black"))))
    for i, colour in enumerate(PALETTE):
        fig.add_trace(go.Scattergeo(
            lat=[], lon=[], mode="lines", name=f"Links {i}", hoverinfo="skip", showlegend=False,
            line=dict(width=1.2, color=colour), opacity=0.7))
    outline_style = dict(showscale=False, colorscale=TRANSPARENT, hoverinfo="skip",
                         marker_line_color="rgb(60,60,60)", marker_line_width=1.2)
    fig.add_trace(go.Choropleth(locations=US_STATES, z=[0] * len(US_STATES),
                                locationmode="USA-states", **outline_style))
    if outline_ids:
        fig.add_trace(go.Choropleth(geojson=outline, featureidkey="properties.STUSPS",
                                    locations=outline_ids, z=[0] * len(outline_ids),
                                    **outline_style))
    fig.update_layout(
        template="plotly_white", dragmode="select", paper_bgcolor=GREY, plot_bgcolor=GREY,
        margin=dict(l=0, r=0, t=0, b=0),
        geo=dict(scope="world", projection_type="mercator", showcountries=False,
                 showcoastlines=False, showframe=False, showland=True, landcolor=GREY,
                 showocean=True, oceancolor=GREY, showlakes=False, showrivers=False,
                 showsubunits=False, bgcolor=GREY, lataxis_range=[5, 75],
                 lonaxis_range=[-170, -40]))
    config = dict(displaylogo=False, displayModeBar=True, scrollZoom=True,
                  modeBarButtonsToRemove=["lasso2d"])
    return fig.to_html(include_plotlyjs=True, full_html=True, config=config,
                       default_width="100%", default_height="100%")


def main():
    csv_path, geojson_path, out_path = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    start = time.perf_counter()
    df = pd.read_csv(csv_path, dtype={"TRACTFIPS": str, "STATE": str, "COUNTY": str},
                     keep_default_na=False, na_values={"_lat": [""], "_lon": [""]})
    read_ms = (time.perf_counter() - start) * 1000
    outline, outline_ids = puerto_rico_outline(geojson_path)

    times = []
    for _ in range(runs):
        start = time.perf_counter()
        html = map_page(df, outline, outline_ids)
        with open(out_path, "w", encoding="utf-8") as f:
            f.write(html)
        times.append((time.perf_counter() - start) * 1000)
    print(f"peer_map_page_time: {statistics.median(times):.1f} ms")
    print(f"peer_csv_read_time: {read_ms:.1f} ms")


if __name__ == "__main__":
    main()
